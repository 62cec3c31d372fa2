#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"

#include <QCoreApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorell {

QuickCaptureBarWindow::QuickCaptureBarWindow(const QRect& frame, QuickCaptureBarView* view,
                                             WindowSystem windowSystem)
    : FloatingPanel(frame, windowSystem), view_(view) {
    // The bar is the one panel that takes focus: showing it brings the application forward.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle(QStringLiteral("Vantorell"));
    setContent(view);
}

void QuickCaptureBarWindow::activate() {
    present();
    raise();
    activateWindow();
    // Painted once, with the first exposure, rather than again for its widgets' queued requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

QRect quickCaptureBarFrame(const QRect& visible, int width) {
    static_assert(PanelPlacement::quickCaptureBarHeight == QuickCaptureBarWindow::barHeight,
                  "windows keep out of the bar's band");
    const double left = visible.x() + visible.width() / 2.0 - width / 2.0;
    const double top = double(visible.y()) + visible.height() - PanelPlacement::quickCaptureBarBottomGap -
                       QuickCaptureBarWindow::barHeight;
    return QRect(int(std::lround(left)), int(std::lround(top)), width, QuickCaptureBarWindow::barHeight);
}

QuickCaptureBarController::QuickCaptureBarController(const CaptureHistoryStore& historyStore,
                                                     ScreenRecorder* recorder, AppCommands& commands,
                                                     std::function<void(const QUrl&)> reveal,
                                                     WindowSystem windowSystem, QObject* parent)
    : QObject(parent), historyStore_(historyStore), recorder_(recorder), commands_(commands),
      reveal_(std::move(reveal)), windowSystem_(windowSystem) {}

QuickCaptureBarController::~QuickCaptureBarController() = default;

void QuickCaptureBarController::show() {
    if (!panel_) {
        const QScreen* screen = screenUnderPointer();
        const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
        auto* view = new QuickCaptureBarView(
            historyStore_, recorder_, commands_, reveal_,
            [self = QPointer(this)] {
                if (self)
                    self->hidePanel();
            },
            windowSystem_);
        // Every title shows whole: with wide fonts the tiles, and so the bar, grow past the usual width.
        const int width = std::max(QuickCaptureBarWindow::barWidth, view->sizeHint().width());
        panel_ = std::make_unique<QuickCaptureBarWindow>(quickCaptureBarFrame(visible, width), view,
                                                         windowSystem_);
        panel_->addActions(windowActions_);
    }
    panel_->activate();
}

void QuickCaptureBarController::hidePanel() {
    if (panel_)
        panel_->hide();
}

bool QuickCaptureBarController::isVisible() const {
    return panel_ && panel_->isVisible();
}

} // namespace vantorell
