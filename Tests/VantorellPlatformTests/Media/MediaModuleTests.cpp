#include "Platform/MediaModule.h"

#include "MediaTestFiles.h"
#include "Platform/Audio/AudioCapture.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/MovieWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

// Without the module a recording cannot start, and says so; nothing crashes.
TEST(MediaModuleTest, AMissingOrBrokenModuleIsAClearError) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString failure;
    EXPECT_EQ(MediaModule::open({folder.path()}, false, failure), nullptr);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Recording needs libvantorell-media.so, which could not be "
                                                  "loaded (libvantorell-media.so was not found")))
        << failure.toStdString();

    QFile broken(folder.filePath(QString::fromLatin1(MediaModule::fileName)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared library");
    broken.close();
    failure.clear();
    EXPECT_EQ(MediaModule::open({folder.path()}, false, failure), nullptr);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Recording needs libvantorell-media.so")));
    EXPECT_TRUE(failure.contains(broken.fileName())) << failure.toStdString();
}

// The module the programs find on their run path opens and writes a recording whole: every
// symbol it needs is there, and its writer, mixer, thumbnailer and audio capture answer through
// the interface.
TEST(MediaModuleTest, TheBuiltModuleWritesAndThumbnailsARecording) {
    QString failure;
    MediaModule* module = MediaModule::open({}, true, failure);
    ASSERT_NE(module, nullptr) << failure.toStdString();
    EXPECT_EQ(&MediaModule::shared(), module) << "the same module, opened once";

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recording.mp4"));
    const std::shared_ptr<MovieWriter> writer =
        module->openMovieWriter(path, 320, 240, MovieWriter::AudioTracks{}, 30, failure);
    ASSERT_TRUE(writer) << failure.toStdString();
    EXPECT_EQ(writer->outputPath(), path);
    for (int i = 0; i < 15; ++i) {
        const VideoFrame frame{media_testing::syntheticFrame(320, 240, i), 1'000'000 + i * 33'333,
                               FrameStatus::complete};
        while (!writer->stream(frame)) {
        }
    }
    EXPECT_TRUE(writer->finish().hasVideo);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_FALSE(module->mixAudioTracksIntoSingleTrackIfPossible(path)) << "no audio to mix";
    const std::optional<QImage> thumbnail = module->generateThumbnail(path);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(320, 240));

    // The audio capture comes with it.
    const std::unique_ptr<AudioCapture> audio = module->makeAudioCapture();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->microphoneAuthorization(), MicrophoneAuthorization::authorized);

    // A writer that cannot begin its file says why, as the writer itself does.
    failure.clear();
    EXPECT_FALSE(module->openMovieWriter(folder.filePath(QStringLiteral("missing/x.mp4")), 320, 240,
                                         MovieWriter::AudioTracks{}, 30, failure));
    EXPECT_FALSE(failure.isEmpty());
}

} // namespace
} // namespace vantorell::platform
