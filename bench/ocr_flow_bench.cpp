// The text-recognition flow as the user waits for it: from the release of the mouse over a
// 1920x1080 area of 30 lines of UI text to the text on the clipboard, beside the tesseract command
// line reading the same crop in the same run (as shipped and with OMP_THREAD_LIMIT=1), with each
// side's character accuracy. The screen is the offscreen platform's, its pixels the page; the flow,
// the selection overlay, the crop and the recognition are the application's own.
// Run bench/setup first to install the peer.
#include "BenchImages.h"
#include "OcrBenchPage.h"

#include "Platform/DisplayServer.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Flows/TextRecognitionFlow.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/Recognition/OCRService.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>

namespace {

using namespace vantorell;
using namespace vantorell::bench;

constexpr int runs = 5;

// One display whose pixels are the page.
class PageDisplayServer final : public platform::DisplayServer {
public:
    PageDisplayServer(QImage page, QString screenName)
        : page_(std::move(page)), name_(std::move(screenName)) {}

    platform::DesktopContent desktopContent() override { return {displays(), {}}; }
    std::vector<platform::Display> displays() override { return {platform::Display{1, name_, page_.rect()}}; }
    QImage grabRegion(const QRect& region, const std::vector<platform::WindowId>&) override {
        return page_.copy(region);
    }
    QImage grabWindow(platform::WindowId) override {
        throw platform::DisplayServerError(QStringLiteral("none"));
    }
    std::optional<QPoint> pointerPosition() override { return QPoint(0, 0); }
    bool hasScreenCapturePermission() override { return true; }
    void requestScreenCapturePermission() override {}
    bool isTrustedForInput() override { return true; }
    void requestInputTrust() override {}
    bool openPermissionSettings(platform::PermissionPane) override { return false; }

private:
    QImage page_;
    QString name_;
};

void mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

template <typename Condition> bool spinUntil(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryFile screens;
    screens.open();
    screens.write(
        QJsonDocument(QJsonObject{{QStringLiteral("screens"),
                                   QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Bench")},
                                                          {QStringLiteral("x"), 0},
                                                          {QStringLiteral("y"), 0},
                                                          {QStringLiteral("width"), 1920},
                                                          {QStringLiteral("height"), 1080},
                                                          {QStringLiteral("dpr"), 1},
                                                          {QStringLiteral("logicalDpi"), 96}}}}})
            .toJson());
    screens.flush();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toLocal8Bit());
    QApplication app(argc, argv);

    const QImage page = makePage();
    const QString expected = normalised(kPageLines.join(QLatin1Char('\n')));
    PageDisplayServer server(page, QGuiApplication::primaryScreen()->name());
    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    AppPreferences::overrideShared(&preferences);
    ScreenCaptureService captureService(&server);
    AreaSelectionController areaSelection(preferences);
    ToastController toasts(Scheduler::shared());
    AccessibilityPermissionService accessibility(&server);
    CaptureErrorReporter errors(toasts, captureService, accessibility);
    QImage crop;
    QuickOverlayController card(Scheduler::shared());
    CaptureStage stage(captureService, areaSelection, card, errors, Scheduler::shared());
    TextRecognitionFlow flow(stage, TextRecognitionFlow::Parts{toasts}, [&crop](QImage image) {
        crop = image;
        return OCRService::scanTextAndBarcodes(std::move(image));
    });
    QClipboard* clipboard = QGuiApplication::clipboard();

    // One flow, from the command to the clipboard; the milliseconds from the release.
    const auto releaseToClipboard = [&]() -> std::optional<double> {
        clipboard->clear();
        bool written = false;
        const auto connection = QObject::connect(clipboard, &QClipboard::dataChanged,
                                                 [&] { written = !clipboard->text().isEmpty(); });
        flow.startCaptureOCR();
        if (!spinUntil([&] { return areaSelection.isSelecting(); }))
            return std::nullopt;
        QWidget* view = areaSelection.viewOn(QGuiApplication::primaryScreen());
        mouse(view, QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton);
        mouse(view, QEvent::MouseMove, QPointF(960, 540), Qt::LeftButton);
        mouse(view, QEvent::MouseMove, QPointF(1920, 1080), Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        mouse(view, QEvent::MouseButtonRelease, QPointF(1920, 1080), Qt::NoButton);
        const bool done = spinUntil([&] { return written; });
        const double ms = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        return done ? std::optional<double>(ms) : std::nullopt;
    };

    std::printf("%-52s %10s %10s\n", "OCR flow over 1920x1080, 30 lines of UI text", "ms", "accuracy %");
    const std::optional<double> first = releaseToClipboard();
    if (!first) {
        std::printf("the flow never wrote the clipboard\n");
        return 1;
    }
    std::printf("%-52s %10.1f %10.2f\n", "release -> clipboard, first (engine start)", *first,
                characterAccuracy(expected, normalised(clipboard->text())));
    std::vector<double> warm;
    for (int run = 0; run < runs; ++run)
        if (const auto ms = releaseToClipboard())
            warm.push_back(*ms);
    const double ours = median(warm);
    const double ourAccuracy = characterAccuracy(expected, normalised(clipboard->text()));
    std::printf("%-52s %10.1f %10.2f   (crop %dx%d)\n", "release -> clipboard, warm (median)", ours,
                ourAccuracy, crop.width(), crop.height());

    const QString cli = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (cli.isEmpty()) {
        std::printf("tesseract command line not found: run bench/setup for the peer figures\n");
        return 0;
    }
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("crop.png"));
    crop.save(png);
    std::optional<double> fastest;
    for (const auto& [label, env] : {std::pair{"tesseract CLI on the crop, as shipped", QStringList()},
                                     std::pair{"tesseract CLI on the crop, OMP_THREAD_LIMIT=1",
                                               QStringList{QStringLiteral("OMP_THREAD_LIMIT=1")}}}) {
        const std::optional<CliRun> peer = runCli(cli, png, runs, env);
        if (!peer) {
            std::printf("%-52s failed\n", label);
            continue;
        }
        std::printf("%-52s %10.1f %10.2f\n", label, peer->medianMs,
                    characterAccuracy(expected, normalised(peer->text)));
        fastest = fastest ? std::min(*fastest, peer->medianMs) : peer->medianMs;
    }
    if (fastest)
        std::printf("%-52s %10.2fx\n", "ours / the faster peer", ours / *fastest);
    AppPreferences::overrideShared(nullptr);
    return 0;
}
