// How long the area selection takes from the request to its panel being on screen: mapped by the
// X server and painted with a 3840x2160 snapshot, the snapshot already in hand. Runs on a private
// Xvfb of that size (or on $DISPLAY with --use-display). Prints median and worst milliseconds;
// passes or fails on nothing.

#include "BenchImages.h"
#include "Vantorell/Services/Capture/DisplaySnapshot.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace vantorell;

namespace {

constexpr int runs = 20;
const QSize displaySize(3840, 2160);

// Starts Xvfb on a free display; the server reports its number on the pipe given to -displayfd.
std::unique_ptr<QProcess> startXvfb(QString& displayName) {
    auto xvfb = std::make_unique<QProcess>();
    xvfb->start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"),
                 QStringLiteral("%1x%2x24").arg(displaySize.width()).arg(displaySize.height()),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb->waitForStarted() || !xvfb->waitForReadyRead(10000))
        return nullptr;
    displayName = QLatin1Char(':') + QString::fromLatin1(xvfb->readLine().trimmed());
    return xvfb;
}

QImage desktopPicture(const QSize& size) {
    QRandomGenerator random(7);
    return bench::boxedGradient(size, random, 80, QSize(600, 400));
}

// Notes when the overlay's view has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QProcess> xvfb;
    if (!(argc > 1 && std::strcmp(argv[1], "--use-display") == 0)) {
        QString displayName;
        xvfb = startXvfb(displayName);
        if (!xvfb) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", displayName.toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen->devicePixelRatio();
    const DisplaySnapshot snapshot{screen, platform::Display{1, screen->name(), screen->geometry()},
                                   desktopPicture((QSizeF(screen->geometry().size()) * scale).toSize()),
                                   scale};

    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    AreaSelectionController controller(preferences);
    std::vector<double> mapped;
    std::vector<double> painted;
    for (int run = 0; run <= runs; ++run) {
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        controller.beginSelection(AreaSelectionMode::captureArea, std::vector<DisplaySnapshot>{snapshot},
                                  [](const AreaSelectionOutcome&) {});
        KeyHandlingOverlayPanel* panel = controller.panels().front();
        panel->content()->installEventFilter(&watch);
        QWindow* window = panel->windowHandle();
        while (!window->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double exposedAt = double(clock.nsecsElapsed()) / 1e6;
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        const double paintedAt = double(clock.nsecsElapsed()) / 1e6;
        panel->content()->removeEventFilter(&watch);
        controller.cancelSilently();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (run == 0)
            continue; // warm-up
        mapped.push_back(exposedAt);
        painted.push_back(paintedAt);
    }
    // The floor: an empty full-screen window of the same size, shown and exposed.
    std::vector<double> bare;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto* window =
            new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window->setGeometry(screen->geometry());
        window->show();
        while (!window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        if (run > 0)
            bare.push_back(double(clock.nsecsElapsed()) / 1e6);
        delete window;
        QCoreApplication::processEvents();
    }

    std::printf("area selection overlay, %dx%d snapshot, %d runs (ms)\n", snapshot.image.width(),
                snapshot.image.height(), runs);
    std::printf("  request -> panel mapped and exposed: median %.1f  worst %.1f\n", bench::median(mapped),
                *std::max_element(mapped.begin(), mapped.end()));
    std::printf("  request -> snapshot painted:         median %.1f  worst %.1f\n", bench::median(painted),
                *std::max_element(painted.begin(), painted.end()));
    std::printf("  bare full-screen window, for scale:   median %.1f  worst %.1f\n", bench::median(bare),
                *std::max_element(bare.begin(), bare.end()));
    std::printf("  overlay's own share (painted - bare):  median %.1f\n", bench::median(painted) - bench::median(bare));
    if (xvfb) {
        xvfb->terminate();
        xvfb->waitForFinished();
    }
    return 0;
}
