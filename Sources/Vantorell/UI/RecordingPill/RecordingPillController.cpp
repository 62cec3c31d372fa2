#include "Vantorell/UI/RecordingPill/RecordingPillController.h"

#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/RecordingPill/RecordingPillView.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorell {

RecordingPillController::RecordingPillController(ScreenLocator screenLocator, WindowSystem windowSystem,
                                                 QObject* parent)
    : QObject(parent),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      windowSystem_(windowSystem) {}

RecordingPillController::~RecordingPillController() {
    hide();
}

FloatingPanel* RecordingPillController::panel() const {
    return panel_;
}

RecordingPillView* RecordingPillController::view() const {
    return view_;
}

std::optional<platform::WindowId> RecordingPillController::panelWindowId() const {
    if (!panel_)
        return std::nullopt;
    return static_cast<platform::WindowId>(panel_->winId());
}

void RecordingPillController::show(ScreenRecorder& recorder, std::function<void()> onStop) {
    prepare(recorder, std::move(onStop));
    present();
}

void RecordingPillController::prepare(ScreenRecorder& recorder, std::function<void()> onStop) {
    hide();
    QScreen* screen = screenLocator_();
    const QRect frame =
        PanelPlacement::recordingPill(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    auto* panel = new FloatingPanel(frame, windowSystem_);
    auto* view = new RecordingPillView(recorder, std::move(onStop));
    panel->setContent(view);
    panel_ = panel;
    view_ = view;
    fitToContent();
    // Audio icons come and go with the recorder's state and change the pill's width.
    connect(&recorder, &ScreenRecorder::recordingStateChanged, view, [this] { fitToContent(); });
    panel->winId();
}

void RecordingPillController::present() {
    if (panel_)
        panel_->present();
}

void RecordingPillController::hide() {
    if (panel_)
        panel_->dismiss();
    panel_ = nullptr;
    view_ = nullptr;
}

void RecordingPillController::fitToContent() {
    if (!panel_ || !view_)
        return;
    const QRect frame = panel_->geometry();
    const QSize content = view_->sizeHint();
    const double centreX = frame.x() + frame.width() / 2.0;
    panel_->setGeometry(QRect(int(std::lround(centreX - content.width() / 2.0)), frame.y(), content.width(),
                              std::max(frame.height(), content.height())));
}

} // namespace vantorell
