#include "Platform/X11/X11FrameStream.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "SuiteLocks.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vantorell::platform {
namespace {

using testing::X11TestClient;

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
constexpr QRgb kYellow = 0xffff00;
constexpr QRgb kCyan = 0x00ffff;

// The frames a stream delivered, for a test thread to wait on.
class FrameLog {
public:
    FrameStream::Handler handler() {
        return [this](VideoFrame frame) {
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(std::move(frame));
            }
            arrived_.notify_all();
        };
    }

    // Waits until `done` holds for the frames so far; the bound only keeps a broken test from hanging.
    bool waitFor(const std::function<bool(const std::vector<VideoFrame>&)>& done) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return done(frames_); });
    }

    std::vector<VideoFrame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<VideoFrame> frames_;
};

// Its frames are held against the moments the test changed the screen: kept from the busy loops of
// other tests.
VANTORELL_SUITE_LOCK(X11FrameStreamTest, testing::locks::cores);

class X11FrameStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb->isRunning()) << xvfb->error().toStdString();
        client = std::make_unique<X11TestClient>(xvfb->displayName());
        ASSERT_TRUE(client->isConnected());
        auto connection = X11Connection::open(xvfb->displayName());
        ASSERT_TRUE(connection);
        server = std::make_unique<X11DisplayServer>(std::move(connection));
    }

    xcb_window_t window(QRect frame, QRgb colour) {
        X11TestClient::NewWindow wanted;
        wanted.frame = frame;
        wanted.colour = colour;
        return client->createWindow(wanted);
    }

    void repaint(xcb_window_t window, QRgb colour) {
        const std::uint32_t pixel = colour;
        xcb_change_window_attributes(client->get(), window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(client->get(), 0, window, 0, 0, 0, 0);
        client->sync();
    }

    // `source` scaled to `output`, 30 frames a second.
    static FrameStreamConfiguration streamOf(QRect source, QSize output) {
        FrameStreamConfiguration configuration;
        configuration.sourceRect = source;
        configuration.outputSize = output;
        configuration.framesPerSecond = 30;
        return configuration;
    }

    static bool hasCompleteFrameWhere(const std::vector<VideoFrame>& frames, std::size_t from,
                                      const std::function<bool(const QImage&)>& test) {
        for (std::size_t i = from; i < frames.size(); ++i) {
            if (frames[i].status == FrameStatus::complete && test(frames[i].image))
                return true;
        }
        return false;
    }

    std::unique_ptr<testing::XvfbServer> xvfb =
        std::make_unique<testing::XvfbServer>(QStringLiteral("640x480x24"));
    std::unique_ptr<X11TestClient> client;
    std::unique_ptr<X11DisplayServer> server;
    FrameLog log;
};

TEST_F(X11FrameStreamTest, DeliversChangesAsCompleteFramesAndStillnessAsIdleOnes) {
    const xcb_window_t changing = window(QRect(0, 0, 640, 480), kRed);
    client->warpPointer(600, 460);
    client->sync();
    FrameStreamConfiguration configuration = streamOf(QRect(100, 50, 200, 100), QSize(100, 50));
    configuration.queueDepth = 4;
    configuration.showsCursor = false;
    auto stream = server->makeFrameStream(configuration, log.handler());
    stream->start();

    // Nothing moves: after the first frame the stream reports idle frames.
    ASSERT_TRUE(log.waitFor([](const std::vector<VideoFrame>& frames) {
        return frames.size() >= 4 && frames.back().status == FrameStatus::idle;
    }));
    const std::size_t before = log.frames().size();
    repaint(changing, kGreen);
    ASSERT_TRUE(log.waitFor([&](const std::vector<VideoFrame>& frames) {
        return hasCompleteFrameWhere(
            frames, before, [](const QImage& image) { return image.pixel(50, 25) == (0xff000000 | kGreen); });
    }));
    stream->stop();

    const std::vector<VideoFrame> frames = log.frames();
    EXPECT_EQ(frames.front().status, FrameStatus::complete);
    EXPECT_EQ(frames.front().image.pixel(10, 10), 0xff000000 | kRed);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].image.size(), QSize(100, 50));
        ASSERT_TRUE(frames[i].presentationTime);
        if (i > 0) {
            EXPECT_GT(*frames[i].presentationTime, *frames[i - 1].presentationTime);
        }
    }
    const FrameStream::Statistics statistics = stream->statistics();
    EXPECT_EQ(statistics.framesDelivered, static_cast<long long>(frames.size()));
    EXPECT_EQ(statistics.framesTaken, statistics.framesDelivered + statistics.framesDropped);
}

TEST_F(X11FrameStreamTest, DrawsThePointerAndLeavesOutTheGivenWindows) {
    window(QRect(0, 0, 640, 480), kRed);
    const xcb_window_t own = window(QRect(300, 300, 100, 100), kBlue);
    client->warpPointer(100, 100);
    client->sync();
    FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 640, 480), QSize(640, 480));
    configuration.excludedWindows = {own};
    auto stream = server->makeFrameStream(configuration, log.handler());
    stream->start();
    ASSERT_TRUE(log.waitFor([](const std::vector<VideoFrame>& frames) { return frames.size() >= 2; }));
    stream->stop();

    const QImage frame = log.frames().front().image;
    // The left-out window's place shows what lies under it.
    EXPECT_EQ(frame.pixel(350, 350), 0xff000000 | kRed);
    int cursorPixels = 0;
    for (int y = 80; y < 120; ++y) {
        for (int x = 80; x < 120; ++x)
            cursorPixels += frame.pixel(x, y) != (0xff000000 | kRed) ? 1 : 0;
    }
    EXPECT_GT(cursorPixels, 10) << "no pointer drawn near (100, 100)";
}

// The stream keeps what lies under a left-out window between frames: each change of the desktop
// must reach the frames after it, with no frame in between left stale for good.
TEST_F(X11FrameStreamTest, ALeftOutWindowFollowsTheDesktopAsItChanges) {
    window(QRect(0, 0, 640, 480), kRed);
    const xcb_window_t under = window(QRect(250, 250, 200, 200), kGreen);
    const xcb_window_t own = window(QRect(300, 300, 100, 100), kBlue);
    client->warpPointer(630, 470);
    client->sync();
    FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 640, 480), QSize(640, 480));
    configuration.showsCursor = false;
    configuration.excludedWindows = {own};
    auto stream = server->makeFrameStream(configuration, log.handler());
    stream->start();

    // A frame grabbed wholly after the change (synced with the server by then): the second one
    // stamped later, which leaves the stream a frame to take in the server's news of the change.
    const auto frameAfter = [&](MediaTime changed) -> std::optional<VideoFrame> {
        std::optional<VideoFrame> found;
        log.waitFor([&](const std::vector<VideoFrame>& frames) {
            int later = 0;
            for (const VideoFrame& frame : frames) {
                if (frame.presentationTime && *frame.presentationTime > changed && ++later == 2) {
                    found = frame;
                    return true;
                }
            }
            return false;
        });
        return found;
    };
    const auto configure = [&](xcb_window_t target, QRect frame) {
        const std::uint32_t values[] = {std::uint32_t(frame.x()), std::uint32_t(frame.y()),
                                        std::uint32_t(frame.width()), std::uint32_t(frame.height())};
        xcb_configure_window(client->get(), target,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        client->sync();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        QPoint point;
        QRgb colour;
    };
    const std::vector<Step> steps = {
        {"the window under it at first", [] {}, QPoint(350, 350), kGreen},
        {"the window under it repainted", [&] { repaint(under, kYellow); }, QPoint(350, 350), kYellow},
        {"the window under it resized, then repainted",
         [&] {
             configure(under, QRect(250, 250, 300, 220));
             repaint(under, kCyan);
         },
         QPoint(350, 350), kCyan},
        {"the window under it unmapped", [&] { client->unmap(under); }, QPoint(350, 350), kRed},
        {"the window under it mapped again",
         [&] {
             client->map(under);
             client->raise(own);
         },
         QPoint(350, 350), kCyan},
        {"the left-out window moved away", [&] { configure(own, QRect(20, 20, 100, 100)); }, QPoint(60, 60),
         kRed},
        {"a window mapped under its new place",
         [&] {
             window(QRect(40, 40, 50, 50), kGreen);
             client->raise(own);
         },
         QPoint(60, 60), kGreen},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::optional<VideoFrame> frame = frameAfter(steadyClockMicroseconds());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->image.pixel(step.point), 0xff000000 | step.colour);
    }
    stream->stop();
}

// The stream writes later frames into the memory of earlier ones once the consumer lets them go;
// a frame the consumer still holds keeps its pixels.
TEST_F(X11FrameStreamTest, FramesTheConsumerHoldsKeepTheirPixelsWhileOthersAreReused) {
    const xcb_window_t changing = window(QRect(0, 0, 640, 480), kRed);
    FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 640, 480), QSize(640, 480));
    configuration.framesPerSecond = 60;
    configuration.showsCursor = false;
    std::mutex mutex;
    std::vector<std::pair<VideoFrame, QRgb>> held;
    int delivered = 0;
    auto stream = server->makeFrameStream(configuration, [&](VideoFrame frame) {
        std::lock_guard lock(mutex);
        // Every third frame is kept with the colour it arrived with; the others are let go.
        if (delivered++ % 3 == 0) {
            const QRgb colour = frame.image.pixel(320, 240);
            held.emplace_back(std::move(frame), colour);
        }
    });
    stream->start();
    const QRgb colours[] = {kGreen, kBlue, kYellow, kCyan, kRed};
    for (int i = 0; i < 30; ++i) {
        repaint(changing, colours[i % 5]);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    stream->stop();

    std::lock_guard lock(mutex);
    ASSERT_GT(held.size(), 5u);
    std::set<QRgb> seen;
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(held[i].first.image.pixel(320, 240), held[i].second);
        seen.insert(held[i].second);
    }
    EXPECT_GT(seen.size(), 2u) << "the content hardly changed while the stream ran";
}

TEST_F(X11FrameStreamTest, EndsByItselfWhenTheServerGoesAway) {
    const FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 64, 64), QSize(64, 64));
    X11FrameStream stream(xvfb->displayName(), configuration, log.handler());
    stream.start();
    ASSERT_TRUE(log.waitFor([](const std::vector<VideoFrame>& frames) { return !frames.empty(); }));
    server.reset();
    client.reset();
    xvfb.reset();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stream.hasEnded() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(stream.hasEnded());
    // The stream noticed on its own; stopping reports it.
    EXPECT_THROW(stream.stop(), DisplayServerError);
    EXPECT_NO_THROW(stream.stop());
}

TEST_F(X11FrameStreamTest, FailsToStartOnAnEmptySource) {
    FrameStreamConfiguration configuration;
    configuration.sourceRect = QRect();
    configuration.outputSize = QSize(2, 2);
    auto stream = server->makeFrameStream(configuration, log.handler());
    EXPECT_THROW(stream->start(), DisplayServerError);
}

// Each frame's stamp says when the screen showed its picture, also where a frame takes long to
// come out of the stream (here scaled up fourfold): the window's colour is flipped, eight times and
// on until eight frames were stamped clearly between two flips (a loaded machine delivers few
// frames of that size), and every such frame shows the colour of the first.
TEST_F(X11FrameStreamTest, EachFrameIsStampedWhenItsPictureWasOnScreen) {
    const xcb_window_t changing = window(QRect(0, 0, 640, 480), kRed);
    client->sync();
    FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 640, 480), QSize(2560, 1920));
    configuration.showsCursor = false;
    configuration.framesPerSecond = 60;
    auto stream = server->makeFrameStream(configuration, log.handler());
    stream->start();
    struct Flip {
        MediaTime sent = 0;
        MediaTime done = 0;
        QRgb colour = kRed;
    };
    std::vector<Flip> flips{{0, 0, kRed}};
    // A frame asked for within this of a flip may show either colour.
    constexpr MediaTime margin = 2000;
    // The frames stamped clearly between two flips (or after the last, once `over`), each checked
    // against the colour of the first where `check`.
    const auto judge = [&](bool over, bool check) {
        int judged = 0;
        for (const VideoFrame& frame : log.frames()) {
            const MediaTime stamp = frame.presentationTime.value_or(0);
            for (std::size_t index = 0; index < flips.size(); ++index) {
                if (index + 1 == flips.size() && !over)
                    continue;
                const MediaTime from = flips[index].done + margin;
                const MediaTime until =
                    index + 1 < flips.size() ? flips[index + 1].sent - margin : flips.back().done + 10'000'000;
                if (stamp <= from || stamp >= until)
                    continue;
                ++judged;
                if (!check)
                    continue;
                SCOPED_TRACE(::testing::Message() << "frame stamped " << (stamp - flips[index].done) / 1000
                                                  << " ms after flip " << index);
                EXPECT_EQ(frame.image.pixel(1280, 960), 0xff000000 | flips[index].colour);
            }
        }
        return judged;
    };
    constexpr int kJudged = 8;
    for (int flip = 1; flip <= 8 || (judge(false, false) < kJudged && flip <= 400); ++flip) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 7 * ((flip - 1) % 8 + 1)));
        const QRgb colour = flip % 2 ? kBlue : kRed;
        const MediaTime sent = steadyClockMicroseconds();
        repaint(changing, colour);
        flips.push_back({sent, steadyClockMicroseconds(), colour});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream->stop();
    EXPECT_GE(judge(true, true), kJudged) << "too few frames to judge";
}

// While a library is being loaded the system loader holds every new thread back, for as long as
// the load takes (the media module, the first time: a second or more on a busy machine). A stream
// started then, on threads made before, delivers its frames at its rate all the same.
TEST_F(X11FrameStreamTest, FramesComeAtTheirRateWhileALibraryLoadHoldsTheLoader) {
    // Where the gated library waits for its byte while it is linked, and where it says it does.
    constexpr int loadGate = 987;
    constexpr int loaderHeld = 988;
    // A copy of its own: a library loaded once already is not linked again.
    QTemporaryDir folder;
    const QString gated = folder.filePath(QStringLiteral("libgated-stream.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTORELL_GATED_LOAD_MODULE_PATH), gated));
    int gate[2] = {-1, -1};
    int held[2] = {-1, -1};
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::dup2(gate[0], loadGate), loadGate);
    ASSERT_EQ(::dup2(held[1], loaderHeld), loaderHeld);
    window(QRect(0, 0, 640, 480), kGreen);
    client->sync();

    X11FrameStream::prepareThreads();
    // Should a thread wait for the load after all, the gate opens by itself after a while, so
    // that the test ends. Made before the load, as every thread here.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    const auto openGate = [&] {
        std::lock_guard guard(gateLock);
        if (!std::exchange(gateOpen, true)) {
            EXPECT_EQ(::write(gate[1], "x", 1), 1);
        }
        gateChanged.notify_all();
    };
    std::thread keeper([&] {
        std::unique_lock guard(gateLock);
        if (!gateChanged.wait_for(guard, std::chrono::seconds(5), [&] { return gateOpen; })) {
            guard.unlock();
            openGate();
        }
    });
    std::atomic<bool> loaded = false;
    std::thread loader(
        [&] { loaded = ::dlopen(QFile::encodeName(gated).constData(), RTLD_NOW | RTLD_LOCAL) != nullptr; });
    pollfd saying{held[0], POLLIN, 0};
    const bool loaderHeldByLoad = ::poll(&saying, 1, 30000) == 1;
    FrameStreamConfiguration configuration = streamOf(QRect(0, 0, 64, 64), QSize(64, 64));
    configuration.framesPerSecond = 60;
    auto stream = server->makeFrameStream(configuration, log.handler());
    stream->start();
    const bool tenFrames =
        log.waitFor([](const std::vector<VideoFrame>& frames) { return frames.size() >= 10; });
    bool framesWhileHeld = false;
    {
        std::lock_guard guard(gateLock);
        framesWhileHeld = tenFrames && !gateOpen;
    }
    openGate();
    stream->stop();
    keeper.join();
    loader.join();
    for (const int descriptor : {loadGate, loaderHeld, gate[0], gate[1], held[0], held[1]})
        ::close(descriptor);
    ASSERT_TRUE(loaderHeldByLoad) << "the library did not hold the loader";
    EXPECT_TRUE(framesWhileHeld) << "the frames after the first waited for the load";
    EXPECT_TRUE(loaded) << ::dlerror();
}

} // namespace
} // namespace vantorell::platform
