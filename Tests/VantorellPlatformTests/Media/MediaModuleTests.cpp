#include "Platform/MediaModule.h"

#include "MediaTestFiles.h"
#include "Platform/Audio/AudioCapture.h"
#include "Platform/Media/MediaWriterError.h"
#include "Platform/MovieWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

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

// Where the gated library waits for its byte while it is linked, and where it says it does.
constexpr int kLoadGate = 987;
constexpr int kLoaderHeld = 988;

// The media module maps and links some two hundred libraries, and while the loader links them no
// thread can be made in the process. Its load must leave the pool able to take work meanwhile
// (the raster engine's fills, the recording's first grab): here all the pool's other threads at
// once, each held until all have begun, while a library holds the loader until they have.
TEST(MediaModuleTest, ThePoolTakesWorkWhileALoadHoldsTheLoader) {
    int gate[2] = {-1, -1};
    int held[2] = {-1, -1};
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::dup2(gate[0], kLoadGate), kLoadGate);
    ASSERT_EQ(::dup2(held[1], kLoaderHeld), kLoaderHeld);
    QThreadPool pool;
    pool.setMaxThreadCount(4);

    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        int begun = 0;
        bool gateOpen = false;
    } shared;
    const auto openGate = [&] {
        std::lock_guard guard(shared.lock);
        if (!std::exchange(shared.gateOpen, true)) {
            EXPECT_EQ(::write(gate[1], "x", 1), 1);
        }
        shared.changed.notify_all();
    };
    // When the work cannot begin (a thread being made waits for the load) the gate opens by itself
    // after a while, so that the test ends.
    std::thread keeper([&] {
        std::unique_lock guard(shared.lock);
        if (!shared.changed.wait_for(guard, std::chrono::seconds(30), [&] { return shared.gateOpen; })) {
            guard.unlock();
            openGate();
        }
    });

    std::atomic<bool> loaded = false;
    MediaModule::loadWithPoolThreadsMade(
        [&loaded] { loaded = ::dlopen(VANTORELL_GATED_LOAD_MODULE_PATH, RTLD_NOW | RTLD_LOCAL) != nullptr; },
        &pool);
    // The pool's work starts once the load holds the loader.
    pollfd saying{held[0], POLLIN, 0};
    const bool loaderHeld = ::poll(&saying, 1, 30000) == 1;
    const int others = pool.maxThreadCount() - 1;
    for (int piece = 0; piece < others; ++piece) {
        pool.start([&] {
            std::unique_lock guard(shared.lock);
            ++shared.begun;
            shared.changed.notify_all();
            shared.changed.wait(guard, [&] { return shared.begun >= others || shared.gateOpen; });
        });
    }
    bool begunWhileLoading = false;
    {
        std::unique_lock guard(shared.lock);
        shared.changed.wait(guard, [&] { return shared.begun >= others || shared.gateOpen; });
        begunWhileLoading = shared.begun >= others && !shared.gateOpen;
    }
    openGate();
    keeper.join();
    pool.waitForDone();
    for (const int descriptor : {kLoadGate, kLoaderHeld, gate[0], gate[1], held[0], held[1]})
        ::close(descriptor);
    ASSERT_TRUE(loaderHeld) << "the library did not hold the loader";
    EXPECT_TRUE(begunWhileLoading) << "the pool's work began only once the load had ended";
    EXPECT_TRUE(loaded) << ::dlerror();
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
