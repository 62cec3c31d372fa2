#include "TestDisplayServer.h"

namespace vantorell::testing {

namespace {

QImage paintedDesktop(const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            row[x] = TestDisplayServer::desktopPixel(area.topLeft() + QPoint(x, y));
    }
    return image;
}

class TestFrameStream final : public platform::FrameStream {
public:
    TestFrameStream(TestDisplayServer& server, Handler handler)
        : server_(server), handler_(std::move(handler)) {}
    ~TestFrameStream() override {
        if (started_)
            server_.frameHandler = {};
        server_.frameStreamRunning = false;
    }

    void start() override {
        if (server_.frameStreamStarting)
            server_.frameStreamStarting();
        if (auto failure = std::exchange(server_.frameStreamStartFailure, std::nullopt))
            throw platform::DisplayServerError(*failure);
        started_ = true;
        server_.frameHandler = handler_;
        server_.frameStreamRunning = true;
    }
    void stop() override {
        ++server_.frameStreamStops;
        server_.frameHandler = {};
        server_.frameStreamRunning = false;
        if (std::exchange(server_.frameStreamEnded, false))
            throw platform::DisplayServerError(QStringLiteral("The display went away."));
    }
    Statistics statistics() const override { return {}; }
    bool hasEnded() const override { return server_.frameStreamEnded; }

private:
    TestDisplayServer& server_;
    Handler handler_;
    bool started_ = false;
};

} // namespace

std::unique_ptr<platform::FrameStream>
TestDisplayServer::makeFrameStream(const platform::FrameStreamConfiguration& configuration,
                                   platform::FrameStream::Handler handler) {
    frameStreams.push_back(configuration);
    return std::make_unique<TestFrameStream>(*this, std::move(handler));
}

bool TestDisplayServer::deliverFrame(platform::VideoFrame frame) {
    if (!frameHandler)
        return false;
    frameHandler(std::move(frame));
    return true;
}

QRgb TestDisplayServer::desktopPixel(const QPoint& position) {
    const int x = position.x();
    const int y = position.y();
    return qRgb(x & 0xff, y & 0xff, (((x >> 8) & 0xf) << 4) | ((y >> 8) & 0xf));
}

platform::DesktopContent TestDisplayServer::desktopContent() {
    ++contentQueries;
    if (contentFailure)
        throw platform::DisplayServerError(*contentFailure);
    return content;
}

std::vector<platform::Display> TestDisplayServer::displays() {
    if (contentFailure)
        throw platform::DisplayServerError(*contentFailure);
    return content.displays;
}

void TestDisplayServer::countGrab() {
    const std::size_t index = grabs_++;
    if (failingGrab && *failingGrab == index)
        throw platform::DisplayServerError(grabFailure, 8);
}

QImage TestDisplayServer::grabRegion(const QRect& region, const std::vector<platform::WindowId>& leftOut) {
    regionGrabs.push_back(RegionGrab{region, leftOut});
    countGrab();
    return regionPainter ? regionPainter(region) : paintedDesktop(region);
}

std::optional<QImage> TestDisplayServer::grabRegionApart(const QRect& region) const {
    if (!grabsApart)
        return std::nullopt;
    if (apartGate)
        apartGate->acquire();
    {
        const std::lock_guard lock(apartMutex);
        apartGrabs.push_back(region);
        apartThreads.push_back(QThread::currentThread());
    }
    return paintedDesktop(region);
}

QImage TestDisplayServer::grabWindow(platform::WindowId window) {
    windowGrabs.push_back(window);
    countGrab();
    for (const platform::WindowInfo& candidate : content.windows) {
        if (candidate.id == window)
            return paintedDesktop(candidate.frame);
    }
    throw platform::DisplayServerError(QStringLiteral("The window is no longer available."), 3);
}

bool TestDisplayServer::openPermissionSettings(platform::PermissionPane pane) {
    openedPanes.push_back(pane);
    return false;
}

} // namespace vantorell::testing
