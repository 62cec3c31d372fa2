#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"

#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillView.h"

#include <QScreen>

namespace vantorell {

ScrollingCapturePillController::ScrollingCapturePillController(ScreenLocator screenLocator,
                                                               WindowSystem windowSystem, QObject* parent)
    : QObject(parent),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      windowSystem_(windowSystem) {}

ScrollingCapturePillController::~ScrollingCapturePillController() {
    hide();
}

FloatingPanel* ScrollingCapturePillController::panel() const {
    return panel_;
}

ScrollingCapturePillView* ScrollingCapturePillController::view() const {
    return view_;
}

void ScrollingCapturePillController::show(ScrollingCaptureService& service, std::function<void()> onFinish,
                                          std::function<void()> onCancel) {
    hide();
    QScreen* screen = screenLocator_();
    const QRect frame =
        PanelPlacement::scrollingPill(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    auto* panel = new FloatingPanel(frame, windowSystem_);
    auto* view = new ScrollingCapturePillView(service, std::move(onFinish), std::move(onCancel));
    panel->setContent(view);
    panel_ = panel;
    view_ = view;
    fitToContent();
    connect(&service, &ScrollingCaptureService::statusTextChanged, view, [this] { fitToContent(); });
    panel->setWindowOpacity(1.0);
    panel->present();
}

void ScrollingCapturePillController::hide() {
    if (panel_)
        panel_->dismiss();
    panel_ = nullptr;
    view_ = nullptr;
}

void ScrollingCapturePillController::fitToContent() {
    if (!panel_ || !view_)
        return;
    const int needed = view_->sizeHint().width();
    const QRect frame = panel_->geometry();
    if (needed <= frame.width())
        return;
    panel_->setGeometry(QRect(frame.center().x() - needed / 2, frame.y(), needed, frame.height()));
}

} // namespace vantorell
