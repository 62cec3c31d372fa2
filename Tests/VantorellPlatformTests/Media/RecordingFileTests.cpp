#include "MediaTestFiles.h"
#include "SmallFileSystem.h"

#include "Platform/Media/RecordingFile.h"
#include "Platform/Media/VideoWriterCoordinator.h"
#include "Platform/MediaModule.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace vantorell::platform {
namespace {

using namespace media_testing;

// Set in the child process that records until it is killed: the folder to record into.
constexpr const char* kChildFolder = "VANTORELL_TEST_KILLED_RECORDING_FOLDER";
constexpr const char* kChildSeconds = "VANTORELL_TEST_KILLED_RECORDING_SECONDS";

// Makes a file look as if it was last written `seconds` ago (a minute unless told).
void age(const QString& path, int seconds = 60) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class RecordingFileTest : public ::testing::Test {
protected:
    // Runs a recording of `seconds` of frames and sound in a child process, which then waits
    // to be killed, and kills it with SIGKILL.
    void recordAndKill(double seconds) { recordAndKillIn(folder.path(), seconds); }
    void recordAndKillIn(const QString& into, double seconds) {
        QProcess child;
        ASSERT_NO_FATAL_FAILURE(startRecordingChild(child, into, seconds));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
    }
    // Starts a child recording `seconds` into `into` and returns once it has written them; it then
    // records on until it is killed.
    void startRecordingChild(QProcess& child, const QString& into, double seconds) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildFolder), into);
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
    }

    QString pathOf(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    QTemporaryDir folder;
};

TEST_F(RecordingFileTest, ChildRecordsUntilKilled) {
    if (qEnvironmentVariableIsEmpty(kChildFolder))
        GTEST_SKIP() << "runs only as the child of the tests below";
    VideoWriterCoordinator writer(qEnvironmentVariable(kChildFolder) +
                                      QStringLiteral("/Vantorell-Recording-2026-03-04-102029.mp4"),
                                  320, 240, true, false, 30);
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
    // its last complete fragment (they are cut every half second).
    EXPECT_EQ(QFileInfo(pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"))).size(), 0);
    const QString partial = pathOf(QStringLiteral(".Vantorell-Recording-2026-03-04-102029-recording.mp4"));
    const auto left = readStreams(partial);
    const StreamInfo* leftVideo = videoOf(left);
    ASSERT_TRUE(leftVideo);
    EXPECT_GE(leftVideo->packets.size(), 4u * 30u);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(ffprobeFaults(partial), QString());

    age(partial);
    RecordingFile::finishLeftovers(folder.path());

    EXPECT_EQ(folderEntries(folder.path()),
              QStringList{QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4")});
    const QString finished = pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"));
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

// A restart right after a kill (autostart, or the user launching again): the movie the killed
// recording held a moment ago is finished at once, not left beside an empty name.
TEST_F(RecordingFileTest, AMovieKilledAMomentAgoIsFinishedAtOnce) {
    recordAndKill(3.0);
    EXPECT_FALSE(RecordingFile::finishLeftovers(folder.path()));

    EXPECT_EQ(folderEntries(folder.path()),
              QStringList{QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4")});
    const QString finished = pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"));
    const auto streams = readStreams(finished);
    const StreamInfo* video = videoOf(streams);
    ASSERT_TRUE(video);
    EXPECT_GE(video->packets.size(), 2u * 30u);
    EXPECT_EQ(ffprobeFaults(finished), QString());
}

// A recording of another process is left alone while it runs, however young, and its movie is
// finished as soon as that process is killed.
TEST_F(RecordingFileTest, AMovieHeldByARunningRecordingIsFinishedAsSoonAsItIsLetGo) {
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startRecordingChild(child, folder.path(), 2.0));
    const QString claimed = pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"));
    const QString partial = pathOf(QStringLiteral(".Vantorell-Recording-2026-03-04-102029-recording.mp4"));
    EXPECT_TRUE(RecordingFile::finishLeftovers(folder.path()));
    EXPECT_EQ(QFileInfo(claimed).size(), 0);
    ASSERT_TRUE(QFileInfo::exists(partial));

    std::atomic<bool> done = false;
    std::thread watcher([&] {
        RecordingFile::finishLeftoversAsTheyFree(folder.path());
        done = true;
    });
    // The watcher waits on the running recording, touching nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(QFileInfo::exists(partial));
    EXPECT_EQ(QFileInfo(claimed).size(), 0);

    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    watcher.join();
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QFileInfo(claimed).fileName()});
    const auto streams = readStreams(claimed);
    ASSERT_TRUE(videoOf(streams));
    EXPECT_EQ(ffprobeFaults(claimed), QString());
}

TEST_F(RecordingFileTest, LeftoversThatDoNotPlayAreRemovedAndRunningRecordingsLeftAlone) {
    // Killed before its first stretch was complete: nothing of it plays.
    recordAndKill(0.2);
    const QString partial = pathOf(QStringLiteral(".Vantorell-Recording-2026-03-04-102029-recording.mp4"));
    ASSERT_TRUE(QFileInfo::exists(partial));
    age(partial);
    // Copies that a kill interrupted while a recording was being finished or mixed.
    for (const QString& name : {QStringLiteral(".Vantorell-Recording-2026-03-04-102027-finishing.mp4"),
                                QStringLiteral(".Vantorell-Recording-2026-03-04-102027-1-mixed.mp4")}) {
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

    VideoWriterCoordinator running(pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102028.mp4")), 320,
                                   240, false, false, 30);
    feed(running, {.seconds = 0.5});
    age(pathOf(QStringLiteral(".Vantorell-Recording-2026-03-04-102028-recording.mp4")));

    RecordingFile::finishLeftovers(folder.path());

    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral(".Vantorell-Recording-2026-03-04-102028-recording.mp4"),
                           QStringLiteral(".notes.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-03-04-102028.mp4")}));
    EXPECT_TRUE(running.finish().hasVideo);
    EXPECT_EQ(ffprobeFaults(pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102028.mp4"))), QString());
}

TEST_F(RecordingFileTest, AKilledRecordingWithNoRoomForItsCopyKeepsItsMovieUnderItsName) {
    // The disk has no room for a second copy of the movie: a small file system that the killed
    // recording nearly filled, or a limit on the size of any one file.
    for (const bool smallDisk : {true, false}) {
        SCOPED_TRACE(smallDisk ? "small file system" : "file size limit");
        std::optional<testing::SmallFileSystem> disk;
        QString into = folder.path();
        if (smallDisk) {
            disk.emplace(14 * 1024 * 1024);
            if (!disk->mounted()) {
                std::printf("[ SKIPPED  ] the small file system: %s\n", qPrintable(disk->error()));
                continue;
            }
            into = disk->path();
        } else {
            for (const QString& name : folderEntries(folder.path()))
                ASSERT_TRUE(QFile::remove(pathOf(name)));
        }
        ASSERT_NO_FATAL_FAILURE(recordAndKillIn(into, 5.0));
        const QString partial =
            into + QStringLiteral("/.Vantorell-Recording-2026-03-04-102029-recording.mp4");
        const QString claimed = into + QStringLiteral("/Vantorell-Recording-2026-03-04-102029.mp4");
        const QByteArray written = fileBytes(partial);
        const auto left = readStreams(partial);
        const StreamInfo* leftVideo = videoOf(left);
        ASSERT_TRUE(leftVideo);
        ASSERT_GE(leftVideo->packets.size(), 4u * 30u);
        age(partial);

        rlimit previous{};
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        if (smallDisk) {
            ASSERT_TRUE(disk->leaveFree(written.size() / 2));
        } else {
            rlimit limited = previous;
            limited.rlim_cur = rlim_t(written.size() / 2);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        RecordingFile::finishLeftovers(into);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        if (disk)
            disk->freeUp();

        // The movie as it was written, under the name the recording claimed; all of it plays.
        EXPECT_EQ(folderEntries(into),
                  QStringList{QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4")});
        EXPECT_EQ(fileBytes(claimed), written);
        const auto streams = readStreams(claimed);
        const StreamInfo* video = videoOf(streams);
        ASSERT_TRUE(video);
        EXPECT_EQ(streams.size(), 2u);
        EXPECT_EQ(video->packets.size(), leftVideo->packets.size());
        EXPECT_EQ(ffprobeFaults(claimed), QString());
    }
}

TEST_F(RecordingFileTest, AnEmptyClaimWhoseMovieIsGoneIsRemovedOnceItIsOld) {
    const auto makeFile = [this](const QString& name, const QByteArray& bytes, bool old) {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (old)
            age(pathOf(name));
    };
    // Its hidden movie was deleted by hand a while ago.
    makeFile(QStringLiteral("Vantorell-Recording-2026-03-04-102030.mp4"), {}, true);
    makeFile(QStringLiteral("Vantorell-Recording-2026-03-04-102030-1.mp4"), {}, true);
    // Enough for a start to look at the folder.
    EXPECT_TRUE(MediaModule::hasLeftoverRecordings(folder.path()));
    // Just claimed by a recording that is making its hidden movie this moment.
    makeFile(QStringLiteral("Vantorell-Recording-2026-03-04-102031.mp4"), {}, false);
    // Not empty, or not a name a recording claims: not ours to judge.
    makeFile(QStringLiteral("Vantorell-Recording-2026-03-04-102032.mp4"), "a movie", true);
    makeFile(QStringLiteral("notes.mp4"), {}, true);
    // A recording that has run for a while: its claim is as old, and its movie is still growing.
    VideoWriterCoordinator running(pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102033.mp4")), 320,
                                   240, false, false, 30);
    feed(running, {.seconds = 0.5});
    age(pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102033.mp4")));
    age(pathOf(QStringLiteral(".Vantorell-Recording-2026-03-04-102033-recording.mp4")));

    RecordingFile::finishLeftovers(folder.path());

    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral(".Vantorell-Recording-2026-03-04-102033-recording.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-03-04-102031.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-03-04-102032.mp4"),
                           QStringLiteral("Vantorell-Recording-2026-03-04-102033.mp4"),
                           QStringLiteral("notes.mp4")}));
    EXPECT_TRUE(running.finish().hasVideo);
}

// What a user may keep in the save folder under a hidden name: written by FFmpeg's own program.
enum class UserContent { Movie, FragmentedMovie, SoundOnly, Text, Empty };

void writeUserFile(const QString& path, UserContent content) {
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    switch (content) {
    case UserContent::Text:
    case UserContent::Empty: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (content == UserContent::Text)
            file.write("Minutes of Tuesday\n- the budget\n");
        return;
    }
    case UserContent::SoundOnly:
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=1") << QStringLiteral("-c:a")
                  << QStringLiteral("aac");
        break;
    case UserContent::Movie:
    case UserContent::FragmentedMovie:
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=size=160x120:rate=10:duration=1") << QStringLiteral("-c:v")
                  << QStringLiteral("mpeg4");
        if (content == UserContent::FragmentedMovie)
            arguments << QStringLiteral("-movflags") << QStringLiteral("frag_keyframe+empty_moov");
        break;
    }
    arguments << QStringLiteral("-f") << QStringLiteral("mp4") << path;
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), arguments), 0);
}

TEST_F(RecordingFileTest, HiddenMoviesOfNamesNoRecordingClaimsAreTheUsersAndKeptAsTheyAre) {
    struct UserFile {
        const char* name;
        UserContent content;
    };
    const UserFile userFiles[] = {
        {".draft-finishing.mp4", UserContent::Movie},
        {".draft-mixed.mp4", UserContent::Movie},
        {".notes-recording.mp4", UserContent::Text},
        // An empty movie beside it, as a recording's claim would be.
        {"notes.mp4", UserContent::Empty},
        {".song-recording.mp4", UserContent::SoundOnly},
        {".holiday-recording.mp4", UserContent::Movie},
        {".screencast-recording.mp4", UserContent::FragmentedMovie},
        {".-recording.mp4", UserContent::Text},
        {"..-mixed.mp4", UserContent::Movie},
        // Close to the names recordings claim, but none of them.
        {".Vantorell-Recording-recording.mp4", UserContent::FragmentedMovie},
        {".Vantorell-Recording-draft-recording.mp4", UserContent::FragmentedMovie},
        {".vantorell-recording-2026-03-04-102030-recording.mp4", UserContent::FragmentedMovie},
        {".Vantorell-Recording-2026-03-04-1020301-recording.mp4", UserContent::FragmentedMovie},
        {".Vantorell-Recording-2026-03-04-102030-recording-recording.mp4", UserContent::FragmentedMovie},
        {".Vantorell-Recording-2026-03-04-102030.mp4-finishing.mp4", UserContent::Movie},
        {".Vantorell-Recording-\u0662\u0660\u0662\u0666-03-04-102030-recording.mp4",
         UserContent::FragmentedMovie},
        {".Vantorell-Recording-2026-03-04-102030 -mixed.mp4", UserContent::Movie},
    };
    std::vector<std::pair<QString, QByteArray>> kept;
    for (const UserFile& file : userFiles) {
        const QString name = QString::fromUtf8(file.name);
        SCOPED_TRACE(file.name);
        ASSERT_NO_FATAL_FAILURE(writeUserFile(pathOf(name), file.content));
        age(pathOf(name), 3600);
        kept.emplace_back(name, fileBytes(pathOf(name)));
    }
    // Nothing of a recording's: no reason for a start to look at the folder.
    EXPECT_FALSE(MediaModule::hasLeftoverRecordings(folder.path()));

    // Beside them, what a killed recording left.
    recordAndKill(5.0);
    const QString leftover = QStringLiteral(".Vantorell-Recording-2026-03-04-102029-recording.mp4");
    age(pathOf(leftover));
    EXPECT_TRUE(MediaModule::hasLeftoverRecordings(folder.path()));

    RecordingFile::finishLeftovers(folder.path());

    QStringList expected{QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4")};
    for (const auto& [name, bytes] : kept) {
        SCOPED_TRACE(name.toStdString());
        expected << name;
        EXPECT_EQ(fileBytes(pathOf(name)), bytes);
        EXPECT_GE(QFileInfo(pathOf(name)).lastModified().secsTo(QDateTime::currentDateTime()), 3500);
    }
    expected.sort();
    QStringList entries = folderEntries(folder.path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    // The recording's own leftover is still finished, as a movie with one index.
    const QString finished = pathOf(QStringLiteral("Vantorell-Recording-2026-03-04-102029.mp4"));
    const auto streams = readStreams(finished);
    ASSERT_TRUE(videoOf(streams));
    EXPECT_FALSE(fileBytes(finished).contains("moof"));
    EXPECT_EQ(ffprobeFaults(finished), QString());
}

TEST_F(RecordingFileTest, EmptyMoviesOfOtherNamesAreTheUsersAndNoReasonToLookAtTheFolder) {
    for (const QString& name :
         {QStringLiteral("Screencast-2026-03-04-102030.mp4"), QStringLiteral("notes.mp4")}) {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        age(pathOf(name));
    }
    EXPECT_FALSE(MediaModule::hasLeftoverRecordings(folder.path()));
    RecordingFile::finishLeftovers(folder.path());
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral("Screencast-2026-03-04-102030.mp4"), QStringLiteral("notes.mp4")}));
}

} // namespace
} // namespace vantorell::platform
