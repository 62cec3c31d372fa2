#pragma once

#include "Platform/FrameStream.h"
#include "VantorellCore/Support/BoundedQueue.h"

#include <QImage>
#include <QString>

#include <xcb/xfixes.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantorell::platform {

class StandbyThread;
class X11Connection;
class X11DisplayServer;

// The frame stream of an X11 session. One thread grabs the source through MIT-SHM on a connection
// of its own at the stream's rate, paints the pointer from XFixes' cursor image, repaints what the
// left-out windows cover and scales to the output size. The screen, the windows under the left-out
// ones and the pointer are asked for together, one round trip a frame, and the window stack is
// read again only when the server reports a change; another hands the frames to the consumer,
// so that a slow consumer costs dropped frames, never a late grab. Each frame is stamped with the
// moment its pixels were asked for, which is the moment they show: the answer takes a while to
// come back and be read, the longer the busier the machine. Should the server go away, the stream
// ends by itself and stop() reports it.
class X11FrameStream final : public FrameStream {
public:
    X11FrameStream(QString displayName, FrameStreamConfiguration configuration, Handler handler);
    ~X11FrameStream() override;
    X11FrameStream(const X11FrameStream&) = delete;
    X11FrameStream& operator=(const X11FrameStream&) = delete;

    // A connection with its display server, set up for streams.
    struct Session {
        std::shared_ptr<X11Connection> connection;
        std::unique_ptr<X11DisplayServer> server;
        bool hasCursorImages = false;
    };

    // Opens a connection to `displayName` ready for a stream, unless one waits already: the next
    // stream on that display starts on it rather than opening its own. A stream's own goes with
    // it, memory and all: an idle app keeps none of a recording's. Safe from any thread.
    static void prepare(const QString& displayName);
    // Makes the threads the next stream runs on now, on the calling thread, unless they wait
    // already: the next stream's start makes none, which may wait long while a library loads.
    // A stream's threads stay ready for the next one when it stops.
    static void prepareThreads();

    void start() override;
    void stop() override;
    Statistics statistics() const override;
    bool hasEnded() const override { return endedByItself_; }

private:
    static std::unique_ptr<Session> openSession(const QString& displayName);
    static std::unique_ptr<Session> takeSpareSession(const QString& displayName);
    static void keepSpareSession(std::unique_ptr<Session> session);
    struct Threads;
    static std::unique_ptr<Threads>& spareThreads();
    static std::unique_ptr<Threads> takeSpareThreads();
    static void keepSpareThreads(std::unique_ptr<Threads> threads);

    void grabFrames(std::chrono::steady_clock::time_point firstTick);
    void deliverFrames();
    // The next frame, and in `asked` the moment its pixels were asked for.
    QImage takeFrame(std::chrono::steady_clock::time_point& asked);
    void paintCursor(QImage& image, const xcb_xfixes_get_cursor_image_reply_t* cursor) const;
    QImage fittedToOutput(QImage image) const;
    bool waitForNextTick(std::chrono::steady_clock::time_point tick);
    // The tick after `tick`: at once where the grab ran past it, and skipping those missed by
    // more than an interval.
    static std::chrono::steady_clock::time_point nextTick(std::chrono::steady_clock::time_point tick,
                                                          std::chrono::microseconds interval);

    const QString displayName_;
    const FrameStreamConfiguration configuration_;
    const Handler handler_;

    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11DisplayServer> server_;
    bool hasCursorImages_ = false;
    QImage previous_;

    BoundedQueue<VideoFrame> handOff_;
    std::unique_ptr<Threads> threads_;
    std::mutex tickLock_;
    std::condition_variable tickWake_;
    bool stopping_ = false;
    std::atomic<bool> endedByItself_ = false;
    QString endReason_;

    std::atomic<long long> framesTaken_ = 0;
    std::atomic<long long> framesDelivered_ = 0;
    std::atomic<long long> framesDropped_ = 0;
};

} // namespace vantorell::platform
