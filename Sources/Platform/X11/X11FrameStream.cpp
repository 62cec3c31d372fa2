#include "Platform/X11/X11FrameStream.h"

#include "Platform/StandbyThread.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Platform/X11/X11FrameMemory.h"

#include <QPainter>

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <utility>

namespace vantorell::platform {

namespace {

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto rowBytes = std::size_t(a.width()) * std::size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    }
    return true;
}

MediaTime microsecondsOf(std::chrono::steady_clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
}

// The session a stream leaves, or one made ready, for the next stream on its display.
std::mutex spareLock;
std::unique_ptr<X11FrameStream::Session>& spareSession() {
    static std::unique_ptr<X11FrameStream::Session> spare;
    return spare;
}

// Frames of the whole screen written in advance: as many as a stream of 1080p holds in its first
// second before the consumer gives frames back (those waiting for the writer to open, in the
// encoder's queue and kept for the movie's closing picture). Half of them stay written between
// recordings, so that the next one has less to write.
constexpr std::size_t kPreparedFrames = 16;
constexpr std::size_t kFrameBytesKept = std::size_t(1920) * 1080 * 4 * kPreparedFrames / 2;

// Guards the threads a stream leaves, or a pair made ready, for the next stream.
std::mutex spareThreadsLock;

} // namespace

struct X11FrameStream::Threads {
    StandbyThread grabber;
    StandbyThread deliverer;
};

std::unique_ptr<X11FrameStream::Threads>& X11FrameStream::spareThreads() {
    static std::unique_ptr<Threads> spare;
    return spare;
}

std::unique_ptr<X11FrameStream::Threads> X11FrameStream::takeSpareThreads() {
    std::lock_guard lock(spareThreadsLock);
    return std::move(spareThreads());
}

void X11FrameStream::keepSpareThreads(std::unique_ptr<Threads> threads) {
    // One pair is enough: a second ends (outside the lock) rather than wait idle.
    std::unique_ptr<Threads> replaced;
    std::lock_guard lock(spareThreadsLock);
    if (spareThreads())
        replaced = std::move(threads);
    else
        spareThreads() = std::move(threads);
}

void X11FrameStream::prepareThreads() {
    // The frame memory's own thread, made here with the others.
    X11FrameMemory::forProcess();
    {
        std::lock_guard lock(spareThreadsLock);
        if (spareThreads())
            return;
    }
    keepSpareThreads(std::make_unique<Threads>());
}

std::unique_ptr<X11FrameStream::Session> X11FrameStream::openSession(const QString& displayName) {
    auto session = std::make_unique<Session>();
    session->connection = X11Connection::open(displayName);
    if (!session->connection)
        return nullptr;
    session->server = std::make_unique<X11DisplayServer>(session->connection);
    xcb_connection_t* c = session->connection->get();
    if (session->connection->hasExtension(&xcb_xfixes_id)) {
        // The cursor image request needs version 1 or later to be announced first.
        auto version = x11Reply(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 4, 0));
        session->hasCursorImages = version && version->major_version >= 1;
    }
    return session;
}

std::unique_ptr<X11FrameStream::Session> X11FrameStream::takeSpareSession(const QString& displayName) {
    std::lock_guard lock(spareLock);
    std::unique_ptr<Session>& spare = spareSession();
    if (!spare || spare->connection->displayName() != displayName || !spare->connection->isAlive())
        return nullptr;
    return std::move(spare);
}

void X11FrameStream::keepSpareSession(std::unique_ptr<Session> session) {
    std::unique_ptr<Session> replaced;
    std::lock_guard lock(spareLock);
    std::unique_ptr<Session>& spare = spareSession();
    if (spare && spare->connection->isAlive())
        replaced = std::move(session);
    else
        replaced = std::exchange(spare, std::move(session));
}

void X11FrameStream::prepare(const QString& displayName) {
    {
        std::lock_guard lock(spareLock);
        const std::unique_ptr<Session>& spare = spareSession();
        if (spare && spare->connection->displayName() == displayName && spare->connection->isAlive())
            return;
    }
    std::unique_ptr<Session> session = openSession(displayName);
    if (!session)
        return;
    const xcb_screen_t* root = session->connection->screen();
    X11FrameMemory::forProcess().prepare(QSize(root->width_in_pixels, root->height_in_pixels), kPreparedFrames);
    // One grab of the whole screen now, while nothing waits for it: the first grab of a
    // connection makes the memory it shares with the server, which costs both sides a page fault
    // per page; the stream's grabs take that memory over.
    try {
        const xcb_screen_t* screen = session->connection->screen();
        session->server->grabRegion(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), {});
    } catch (const DisplayServerError&) {
    }
    keepSpareSession(std::move(session));
}

X11FrameStream::X11FrameStream(QString displayName, FrameStreamConfiguration configuration, Handler handler)
    : displayName_(std::move(displayName)), configuration_(std::move(configuration)),
      handler_(std::move(handler)), handOff_(std::max<std::size_t>(configuration_.queueDepth, 1)) {}

X11FrameStream::~X11FrameStream() {
    try {
        stop();
    } catch (const DisplayServerError&) {
        // Ending by itself is only news to a caller that stops the stream.
    }
}

void X11FrameStream::start() {
    if (threads_)
        return;
    if (configuration_.sourceRect.isEmpty() || configuration_.outputSize.isEmpty() ||
        configuration_.framesPerSecond <= 0)
        throw DisplayServerError(QStringLiteral("The area to record is empty."));
    // A connection made ready while the user chose what to record saves a dozen round trips to a
    // server that may be slow to answer on a busy machine, and the first grab's shared memory.
    std::unique_ptr<Session> session = takeSpareSession(displayName_);
    if (session) {
        // One round trip tells whether the server it was made for is still there.
        xcb_connection_t* c = session->connection->get();
        x11Reply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
        if (!session->connection->isAlive())
            session.reset();
    }
    if (!session)
        session = openSession(displayName_);
    if (!session)
        throw DisplayServerError(QStringLiteral("The X server does not answer."));
    connection_ = std::move(session->connection);
    server_ = std::move(session->server);
    hasCursorImages_ = configuration_.showsCursor && session->hasCursorImages;
    server_->followWindows();
    // A first grab here, so that a source the server refuses fails the start rather than the stream.
    previous_ = QImage();
    std::chrono::steady_clock::time_point asked;
    QImage first = takeFrame(asked);
    handOff_.tryPush(VideoFrame{std::move(first), microsecondsOf(asked), FrameStatus::complete});
    framesTaken_ = 1;
    threads_ = takeSpareThreads();
    if (!threads_)
        threads_ = std::make_unique<Threads>();
    threads_->deliverer.run([this] { deliverFrames(); });
    // The next frame an interval after the first was asked for, not after the threads were woken.
    threads_->grabber.run(
        [this, firstTick = asked + std::chrono::microseconds(1'000'000 / configuration_.framesPerSecond)] {
            grabFrames(firstTick);
        });
}

void X11FrameStream::stop() {
    {
        std::lock_guard lock(tickLock_);
        stopping_ = true;
    }
    tickWake_.notify_all();
    if (threads_)
        threads_->grabber.wait();
    handOff_.close(false);
    if (threads_) {
        threads_->deliverer.wait();
        keepSpareThreads(std::move(threads_));
    }
    server_.reset();
    connection_.reset();
    X11FrameMemory::forProcess().trim(kFrameBytesKept);
    if (endedByItself_.exchange(false))
        throw DisplayServerError(endReason_);
}

FrameStream::Statistics X11FrameStream::statistics() const {
    return {framesTaken_.load(), framesDelivered_.load(), framesDropped_.load()};
}

QImage X11FrameStream::takeFrame(std::chrono::steady_clock::time_point& asked) {
    xcb_connection_t* c = connection_->get();
    // The pointer is asked for while the grab is on its way, so both cost one round trip.
    std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursor;
    QImage image;
    asked = std::chrono::steady_clock::now();
    try {
        image = server_->grabFollowed(configuration_.sourceRect, configuration_.excludedWindows, [&] {
            // Called again when the grab is taken again: the pointer with it.
            asked = std::chrono::steady_clock::now();
            if (cursor)
                xcb_discard_reply(c, cursor->sequence);
            if (hasCursorImages_)
                cursor = xcb_xfixes_get_cursor_image(c);
        });
    } catch (...) {
        if (cursor)
            xcb_discard_reply(c, cursor->sequence);
        throw;
    }
    if (cursor)
        paintCursor(image, x11Reply(c, xcb_xfixes_get_cursor_image_reply, *cursor).get());
    // The grab's memory serves a later grab once nobody holds it any more: the frame's own, or,
    // when the frame is a scaled copy, the grab's at once.
    server_->recycle(image);
    return fittedToOutput(std::move(image));
}

bool X11FrameStream::waitForNextTick(std::chrono::steady_clock::time_point tick) {
    std::unique_lock lock(tickLock_);
    return !tickWake_.wait_until(lock, tick, [this] { return stopping_; });
}

void X11FrameStream::grabFrames(std::chrono::steady_clock::time_point firstTick) {
    pthread_setname_np(pthread_self(), "vantorell-grab");
    const auto interval = std::chrono::microseconds(1'000'000 / configuration_.framesPerSecond);
    auto tick = firstTick;
    while (waitForNextTick(tick)) {
        // Every frame written in advance is still with the consumer (the encoder starting, or
        // behind on a busy machine): a frame in new memory would hold this thread up for longer
        // than the frames it would miss, and the consumer would have to drop it anyway. This tick
        // is let go.
        if (!server_->hasWrittenMemoryFor(configuration_.sourceRect)) {
            ++framesDropped_;
            tick = nextTick(tick, interval);
            continue;
        }
        QImage image;
        std::chrono::steady_clock::time_point asked;
        try {
            image = takeFrame(asked);
        } catch (const DisplayServerError& error) {
            endReason_ = error.description();
            endedByItself_ = true;
            return;
        }
        const MediaTime time = microsecondsOf(asked);
        const FrameStatus status = samePixels(image, previous_) ? FrameStatus::idle : FrameStatus::complete;
        previous_ = image;
        ++framesTaken_;
        if (!handOff_.tryPush(VideoFrame{std::move(image), time, status}))
            ++framesDropped_;
        // A grab that ran past the next tick is followed by the next one at once: on a busy
        // machine a grab often takes a little longer than an interval, and waiting for the tick
        // after would halve the frame rate. Ticks missed by more than an interval are skipped,
        // not caught up on with a burst of frames.
        tick = nextTick(tick, interval);
    }
}

std::chrono::steady_clock::time_point X11FrameStream::nextTick(std::chrono::steady_clock::time_point tick,
                                                               std::chrono::microseconds interval) {
    tick += interval;
    const auto now = std::chrono::steady_clock::now();
    if (tick + interval <= now)
        tick = now;
    return tick;
}

void X11FrameStream::deliverFrames() {
    pthread_setname_np(pthread_self(), "video-capture");
    while (auto frame = handOff_.pop()) {
        handler_(std::move(*frame));
        ++framesDelivered_;
    }
}

void X11FrameStream::paintCursor(QImage& image, const xcb_xfixes_get_cursor_image_reply_t* cursor) const {
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(cursor);
    if (length < int(cursor->width) * int(cursor->height))
        return;
    // XFixes hands out premultiplied ARGB, one 32-bit value per pixel.
    const QImage shape(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor)),
                       cursor->width, cursor->height, int(cursor->width) * 4,
                       QImage::Format_ARGB32_Premultiplied);
    const QPoint topLeft =
        QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - configuration_.sourceRect.topLeft();
    if (!QRect(topLeft, shape.size()).intersects(image.rect()))
        return;
    QPainter painter(&image);
    painter.drawImage(topLeft, shape);
}

QImage X11FrameStream::fittedToOutput(QImage image) const {
    const QSize output = configuration_.outputSize;
    if (image.size() == output)
        return image;
    // Sides made even lose at most one pixel: cut it off rather than resample the whole frame.
    const QSize excess = image.size() - output;
    if (excess.width() >= 0 && excess.height() >= 0 && excess.width() <= 1 && excess.height() <= 1)
        return image.copy(QRect(QPoint(0, 0), output));
    return image.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace vantorell::platform
