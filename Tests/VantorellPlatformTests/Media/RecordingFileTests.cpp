#include "MediaTestFiles.h"

#include "Platform/Media/RecordingFile.h"
#include "Platform/Media/VideoWriterCoordinator.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace vantorell::platform {
namespace {

using namespace media_testing;

// Set in the child process that records until it is killed: the folder to record into.
constexpr const char* kChildFolder = "VANTORELL_TEST_KILLED_RECORDING_FOLDER";
constexpr const char* kChildSeconds = "VANTORELL_TEST_KILLED_RECORDING_SECONDS";

const StreamInfo* videoOf(const std::vector<StreamInfo>& streams) {
    for (const StreamInfo& stream : streams) {
        if (stream.type == AVMEDIA_TYPE_VIDEO)
            return &stream;
    }
    return nullptr;
}

// Makes a file look as if it was last written a minute ago.
void age(const QString& path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class RecordingFileTest : public ::testing::Test {
protected:
    // Runs a recording of `seconds` of frames and sound in a child process, which then waits
    // to be killed, and kills it with SIGKILL.
    void recordAndKill(double seconds) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), folder.path());
        environment.insert(QString::fromLatin1(kChildSeconds), QString::number(seconds));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecordingFileTest.ChildRecordsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        while (!said.contains("recording\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("recording\n")) << said.toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
    }

    QString pathOf(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    QTemporaryDir folder;
};

TEST_F(RecordingFileTest, ChildRecordsUntilKilled) {
    if (qEnvironmentVariableIsEmpty(kChildFolder))
        GTEST_SKIP() << "runs only as the child of the tests below";
    VideoWriterCoordinator writer(qEnvironmentVariable(kChildFolder) + QStringLiteral("/Killed.mp4"), 320,
                                  240, true, false, 30);
    feed(writer, {.seconds = qEnvironmentVariable(kChildSeconds).toDouble(), .systemAudio = true});
    // Time for the encoders to write what they were given.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(RecordingFileTest, WhatAKilledRecordingWrotePlaysAndIsFinishedAtTheNextStart) {
    recordAndKill(5.0);
    // What the kill left: the claimed name, still empty, and the hidden movie, which plays up to
    // its last complete fragment (they are cut every 2 s).
    EXPECT_EQ(QFileInfo(pathOf(QStringLiteral("Killed.mp4"))).size(), 0);
    const QString partial = pathOf(QStringLiteral(".Killed-recording.mp4"));
    const auto left = readStreams(partial);
    const StreamInfo* leftVideo = videoOf(left);
    ASSERT_TRUE(leftVideo);
    EXPECT_GE(leftVideo->packets.size(), 4u * 30u);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(ffprobeFaults(partial), QString());

    age(partial);
    RecordingFile::finishLeftovers(folder.path());

    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Killed.mp4")});
    const QString finished = pathOf(QStringLiteral("Killed.mp4"));
    const auto streams = readStreams(finished);
    const StreamInfo* video = videoOf(streams);
    ASSERT_TRUE(video);
    EXPECT_EQ(streams.size(), 2u);
    EXPECT_EQ(video->packets.size(), leftVideo->packets.size());
    EXPECT_EQ(video->packetTimesUs.front(), 0);
    // A movie with one index, as finished recordings are.
    EXPECT_FALSE(fileBytes(finished).contains("moof"));
    EXPECT_EQ(ffprobeFaults(finished), QString());
}

TEST_F(RecordingFileTest, LeftoversThatDoNotPlayAreRemovedAndRunningRecordingsLeftAlone) {
    // Killed before its first key frame's stretch was complete: nothing of it plays.
    recordAndKill(0.5);
    const QString partial = pathOf(QStringLiteral(".Killed-recording.mp4"));
    ASSERT_TRUE(QFileInfo::exists(partial));
    age(partial);
    // Copies that a kill interrupted while a recording was being finished or mixed.
    for (const QString& name : {QStringLiteral(".Old-finishing.mp4"), QStringLiteral(".Old-mixed.mp4")}) {
        QFile copy(pathOf(name));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("half a movie");
        copy.close();
        age(pathOf(name));
    }
    // Not ours: left alone whatever its age.
    QFile other(pathOf(QStringLiteral(".notes.mp4")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    age(pathOf(QStringLiteral(".notes.mp4")));

    VideoWriterCoordinator running(pathOf(QStringLiteral("Running.mp4")), 320, 240, false, false, 30);
    feed(running, {.seconds = 0.5});
    age(pathOf(QStringLiteral(".Running-recording.mp4")));

    RecordingFile::finishLeftovers(folder.path());

    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral(".Running-recording.mp4"), QStringLiteral(".notes.mp4"),
                           QStringLiteral("Running.mp4")}));
    EXPECT_TRUE(running.finish().hasVideo);
    EXPECT_EQ(ffprobeFaults(pathOf(QStringLiteral("Running.mp4"))), QString());
}

} // namespace
} // namespace vantorell::platform
