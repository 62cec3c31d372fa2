#include "MediaTestFiles.h"

#include "Platform/Media/RecordingAudioMixer.h"
#include "Platform/Media/VideoWriterCoordinator.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace vantorell::platform {
namespace {

using namespace media_testing;

class RecordingAudioMixerTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // A finished recording of 2 s with the sources the plan asks for.
    QString makeRecording(const QString& name, RecordingPlan plan) {
        const QString path = pathOf(name);
        VideoWriterCoordinator writer(path, plan.width, plan.height, plan.systemAudio, plan.microphone);
        feed(writer, plan);
        EXPECT_TRUE(writer.finish().hasVideo);
        return path;
    }

    static std::vector<QByteArray> videoPackets(const QString& path) {
        for (const StreamInfo& stream : readStreams(path)) {
            if (stream.type == AVMEDIA_TYPE_VIDEO)
                return stream.packets;
        }
        return {};
    }

    QTemporaryDir folder;
};

TEST_F(RecordingAudioMixerTest, NamesTheCopyAsAHiddenSibling) {
    EXPECT_EQ(RecordingAudioMixer::mixedCopyPath(QStringLiteral("/home/u/Videos/N.mp4")),
              QStringLiteral("/home/u/Videos/.N-mixed.mp4"));
    EXPECT_EQ(RecordingAudioMixer::mixedCopyPath(QStringLiteral("/a/Rec.2.mp4")),
              QStringLiteral("/a/.Rec.2-mixed.mp4"));
}

TEST_F(RecordingAudioMixerTest, LeavesFilesWithoutTwoAudioTracksAlone) {
    struct Case {
        const char* name;
        bool systemAudio, microphone;
    };
    for (const Case& c :
         {Case{"System.mp4", true, false}, Case{"Mic.mp4", false, true}, Case{"Silent.mp4", false, false}}) {
        SCOPED_TRACE(c.name);
        const QString path =
            makeRecording(QString::fromLatin1(c.name),
                          {.seconds = 0.5, .systemAudio = c.systemAudio, .microphone = c.microphone});
        const QByteArray before = fileBytes(path);
        EXPECT_FALSE(RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(path));
        EXPECT_EQ(fileBytes(path), before);
    }
    EXPECT_FALSE(
        RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(pathOf(QStringLiteral("Missing.mp4"))));
    EXPECT_EQ(
        folderEntries(folder.path()),
        (QStringList{QStringLiteral("Mic.mp4"), QStringLiteral("Silent.mp4"), QStringLiteral("System.mp4")}));
}

TEST_F(RecordingAudioMixerTest, MixesBothSourcesIntoOneTrackAndPassesTheVideoThrough) {
    // The microphone starts late: the mix lines it up by its timestamps.
    const QString path =
        makeRecording(QStringLiteral("N.mp4"),
                      {.seconds = 2.0, .systemAudio = true, .microphone = true, .microphoneDelay = 500'000});
    ASSERT_EQ(readStreams(path).size(), 3u);
    const std::vector<QByteArray> videoBefore = videoPackets(path);
    // A leftover of an earlier mix is replaced.
    {
        QFile stale(RecordingAudioMixer::mixedCopyPath(path));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }

    ASSERT_TRUE(RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(path));

    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("N.mp4")});
    const auto streams = readStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    int audioTracks = 0;
    for (const StreamInfo& stream : streams) {
        if (stream.type != AVMEDIA_TYPE_AUDIO)
            continue;
        ++audioTracks;
        EXPECT_EQ(stream.codecId, AV_CODEC_ID_AAC);
        EXPECT_EQ(stream.sampleRate, 48000);
        EXPECT_EQ(stream.channels, 2);
        // The container states the measured average, which comes out near the encoder's rate.
        EXPECT_NEAR(static_cast<double>(stream.bitRate), RecordingAudioMixer::mixedBitRate, 40'000);
    }
    EXPECT_EQ(audioTracks, 1);
    EXPECT_EQ(videoPackets(path), videoBefore);

    const std::vector<float> mixed = decodeAudio(path);
    EXPECT_NEAR(static_cast<double>(mixed.size()), 2.0 * 48000, 4096);
    const double system = toneStrength(mixed, 440);
    const double microphone = toneStrength(mixed, 1000);
    const double neither = toneStrength(mixed, 700);
    EXPECT_GT(system, 100 * neither);
    EXPECT_GT(microphone, 100 * neither);
    // Summed, not averaged: each tone keeps its level where both play (the second half second on).
    const std::vector<float> both(mixed.begin() + 48000, mixed.begin() + 48000 + 24000);
    EXPECT_NEAR(std::sqrt(toneStrength(both, 440)), std::sqrt(toneStrength(both, 1000)), 0.05);
    EXPECT_GT(std::sqrt(toneStrength(both, 440)), 0.15);
    // Before the microphone started only the system sound plays.
    const std::vector<float> early(mixed.begin() + 4800, mixed.begin() + 4800 + 14400);
    EXPECT_GT(toneStrength(early, 440), 100 * toneStrength(early, 1000));
    EXPECT_EQ(ffprobeFaults(path), QString());
}

TEST_F(RecordingAudioMixerTest, AFailingWriteLeavesTheRecordingAndNoCopy) {
    const QString path =
        makeRecording(QStringLiteral("Full.mp4"),
                      {.width = 640, .height = 360, .seconds = 3.0, .systemAudio = true, .microphone = true});
    const QByteArray before = fileBytes(path);
    ASSERT_GT(before.size(), 100'000) << before.size();

    // The disk fills up half way through the copy.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(before.size() / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool mixed = RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(mixed);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(folderEntries(folder.path()), QStringList{QStringLiteral("Full.mp4")});
}

} // namespace
} // namespace vantorell::platform
