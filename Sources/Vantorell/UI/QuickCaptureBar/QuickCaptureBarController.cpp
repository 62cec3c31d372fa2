#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"

#include <QScreen>

#include <cmath>

namespace vantorell {

QuickCaptureBarWindow::QuickCaptureBarWindow(const QRect& frame, QuickCaptureBarView* view)
    : FloatingPanel(frame), view_(view) {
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
}

QRect quickCaptureBarFrame(const QRect& visible) {
    const double left = visible.x() + visible.width() / 2.0 - QuickCaptureBarWindow::barWidth / 2.0;
    const double top = double(visible.y()) + visible.height() - 34.0 - QuickCaptureBarWindow::barHeight;
    return QRect(int(std::lround(left)), int(std::lround(top)), QuickCaptureBarWindow::barWidth,
                 QuickCaptureBarWindow::barHeight);
}

QuickCaptureBarController::QuickCaptureBarController(const CaptureHistoryStore& historyStore,
                                                     RecorderStatus* recorder, QuickCaptureBarActions actions,
                                                     QObject* parent)
    : QObject(parent), historyStore_(historyStore), recorder_(recorder), actions_(std::move(actions)) {}

QuickCaptureBarController::~QuickCaptureBarController() = default;

void QuickCaptureBarController::show() {
    if (!panel_) {
        const QScreen* screen = screenUnderPointer();
        const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
        auto* view = new QuickCaptureBarView(historyStore_, recorder_, actions_, [self = QPointer(this)] {
            if (self)
                self->hidePanel();
        });
        panel_ = std::make_unique<QuickCaptureBarWindow>(quickCaptureBarFrame(visible), view);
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
