// Scrolling capture of a page twenty screens tall in another program on a private 1920x1080 Xvfb:
// the real service with its X11 grab and XTest wheel input, run until the frame limit. Prints the
// time per frame split into our own work (grab, comparison and the rest of the loop, stitch share)
// and the fixed waits of the capture (pointer settle, the pause after each step's wheel events and
// after each step). Passes or fails on nothing.
//
//   bench_scrolling_capture

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Platform/X11/X11PointerInput.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace vantorell;

namespace {

constexpr char kRoleMarker[] = "VANTORELL_SCROLLING_BENCH_ROLE";
const QSize kScreen(1920, 1080);
constexpr int kScreens = 20;

// The page: bands of coloured blocks, painted for the rows on screen only.
class PageWidget : public QWidget {
public:
    PageWidget() { setFixedSize(kScreen.width() - 40, kScreen.height() * kScreens); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QRect area = event->rect();
        for (int y = area.top() / 4 * 4; y <= area.bottom(); y += 4)
            for (int x = 0; x < width(); x += 16) {
                const quint32 seed = quint32(y) * 2654435761u ^ quint32(x) * 40503u;
                painter.fillRect(x, y, 16, 4, QColor::fromRgb(seed | 0xff000000));
            }
    }
};

int showPage(int argc, char** argv) {
    QApplication app(argc, argv);
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setWidget(new PageWidget);
    area.setGeometry(QRect(QPoint(0, 0), kScreen));
    area.show();
    return app.exec();
}

// The display server with its grabs timed.
class TimedDisplayServer final : public platform::DisplayServer {
public:
    explicit TimedDisplayServer(platform::DisplayServer& inner) : inner_(inner) {}
    platform::DesktopContent desktopContent() override { return inner_.desktopContent(); }
    std::vector<platform::Display> displays() override { return inner_.displays(); }
    QImage grabRegion(const QRect& region, const std::vector<platform::WindowId>& leftOut) override {
        QElapsedTimer clock;
        clock.start();
        QImage image = inner_.grabRegion(region, leftOut);
        grabNanoseconds += clock.nsecsElapsed();
        ++grabs;
        return image;
    }
    QImage grabWindow(platform::WindowId window) override { return inner_.grabWindow(window); }
    std::optional<QPoint> pointerPosition() override { return inner_.pointerPosition(); }
    bool hasScreenCapturePermission() override { return true; }
    void requestScreenCapturePermission() override {}
    bool isTrustedForInput() override { return inner_.isTrustedForInput(); }
    void requestInputTrust() override {}
    bool openPermissionSettings(platform::PermissionPane) override { return false; }

    qint64 grabNanoseconds = 0;
    int grabs = 0;

private:
    platform::DisplayServer& inner_;
};

int measure(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString display = qEnvironmentVariable("DISPLAY");
    auto connection = platform::X11Connection::open(display);
    auto input = platform::X11PointerInput::connect(display);
    if (!connection || !input) {
        std::fprintf(stderr, "no X server with XTest at %s\n", qPrintable(display));
        return 1;
    }
    platform::X11DisplayServer x11(connection);
    TimedDisplayServer server(x11);
    ScrollingCaptureService service(*input, &server, Scheduler::shared());
    qint64 waitedNanoseconds = 0;
    service.blockingPause = [&](Millis pause) {
        QElapsedTimer clock;
        clock.start();
        std::this_thread::sleep_for(pause);
        waitedNanoseconds += clock.nsecsElapsed();
    };
    QElapsedTimer total;
    QElapsedTimer stitch;
    QObject::connect(&service, &ScrollingCaptureService::statusTextChanged, [&](const QString& text) {
        if (text.startsWith(QStringLiteral("Stitching")))
            stitch.start();
    });
    total.start();
    const ScrollingStitcher::StitchResult result = QCoro::waitFor(service.captureAndStitch(
        QGuiApplication::primaryScreen(), QRectF(0, 0, kScreen.width() - 40, kScreen.height()), 22));
    const double totalMs = total.nsecsElapsed() / 1e6;
    const double stitchMs = stitch.nsecsElapsed() / 1e6;
    const int frames = server.grabs;
    const int steps = frames - 1;
    // The task sleeps and the blocking pauses, as the capture prescribes them.
    const double fixedMs = double(ScrollingCaptureService::pointerSettle.count()) +
                           steps * double(ScrollingCaptureService::scrollSettle.count()) +
                           waitedNanoseconds / 1e6;
    const double grabMs = server.grabNanoseconds / 1e6;
    const double loopMs = totalMs - fixedMs - stitchMs - grabMs;
    std::printf("%dx%d region of a page %d screens tall: %d captures, %lld frames stitched into %lldx%lld\n",
                kScreen.width() - 40, kScreen.height(), kScreens, frames,
                qlonglong(result.metrics.stitchedFrameCount), qlonglong(result.metrics.outputWidth),
                qlonglong(result.metrics.outputHeight));
    std::printf("per frame, ms:   grab %7.2f   compare+loop %7.2f   stitch share %7.2f   = own work %7.2f\n",
                grabMs / frames, loopMs / frames, stitchMs / frames, (grabMs + loopMs + stitchMs) / frames);
    std::printf("                 fixed waits %7.2f   (whole capture %.0f ms)\n", fixedMs / frames, totalMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray role = qgetenv(kRoleMarker);
    if (role == "page")
        return showPage(argc, argv);
    if (role == "measure")
        return measure(argc, argv);

    QCoreApplication app(argc, argv);
    testing::XvfbServer server(QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()));
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.displayName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess page;
    environment.insert(QString::fromLatin1(kRoleMarker), QStringLiteral("page"));
    page.setProcessEnvironment(environment);
    page.start(QCoreApplication::applicationFilePath(), {});
    page.waitForStarted();
    QThread::sleep(2); // the page maps and paints
    QProcess measuring;
    environment.insert(QString::fromLatin1(kRoleMarker), QStringLiteral("measure"));
    measuring.setProcessEnvironment(environment);
    measuring.setProcessChannelMode(QProcess::ForwardedChannels);
    measuring.start(QCoreApplication::applicationFilePath(), {});
    measuring.waitForFinished(300000);
    page.kill();
    page.waitForFinished();
    return measuring.exitCode();
}
