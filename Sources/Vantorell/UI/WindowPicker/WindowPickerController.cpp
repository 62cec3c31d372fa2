#include "Vantorell/UI/WindowPicker/WindowPickerController.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vantorell {

WindowPickerController::WindowPickerController(QObject* parent) : QObject(parent) {}

WindowPickerController::~WindowPickerController() {
    cancelSilently();
}

std::optional<PickableWindow> WindowPickerController::windowAt(const std::vector<PickableWindow>& windows,
                                                               const QPointF& point) {
    for (const PickableWindow& window : windows) {
        const QRectF& frame = window.frame;
        if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
            point.y() < frame.bottom())
            return window;
    }
    return std::nullopt;
}

void WindowPickerController::beginPicking(std::vector<PickableWindow> windows, Completion completion) {
    cancelSilently();
    windows_ = std::move(windows);
    completion_ = std::move(completion);
    state_.setHoveredWindow(windowAt(windows_, QCursor::pos()));
    QScreen* pointerScreen = ScreenCoordinateHelper::screenContainingMouse();

    const QPointer<WindowPickerController> self(this);
    const auto onCancel = [self] {
        if (self)
            self->cancel();
    };
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Every picture of the live screen is taken before the first panel covers it.
    std::vector<QImage> backdrops;
    for (QScreen* screen : screens)
        backdrops.push_back(ScreenBackdrop::take(screen));
    for (qsizetype index = 0; index < screens.size(); ++index) {
        QScreen* screen = screens[index];
        const bool showInstructions = screen == pointerScreen;
        auto* view = new WindowPickerOverlayView(
            screen, state_, showInstructions,
            [self] {
                if (self)
                    self->pick();
            },
            onCancel);
        view->setBackdrop(backdrops[std::size_t(index)]);
        session_.addPanel(screen, view, showInstructions, !view->hasBackdrop());
    }
    OverlaySession::Handlers handlers;
    handlers.onEscape = onCancel;
    handlers.onScreenRemoved = onCancel;
    handlers.onPointerMove = [self](const QPointF& globalPoint) {
        if (self)
            self->hover(globalPoint);
    };
    session_.start(Qt::PointingHandCursor, std::move(handlers));
}

void WindowPickerController::cancelSilently() {
    session_.end();
    windows_.clear();
    if (state_.hoveredWindow())
        state_.setHoveredWindow(std::nullopt);
    completion_ = nullptr;
}

WindowPickerOverlayView* WindowPickerController::viewOn(const QScreen* screen) const {
    return static_cast<WindowPickerOverlayView*>(session_.contentOn(screen));
}

void WindowPickerController::hover(const QPointF& globalPoint) {
    state_.setHoveredWindow(windowAt(windows_, globalPoint));
}

void WindowPickerController::pick() {
    std::optional<PickableWindow> picked = state_.hoveredWindow();
    if (!picked)
        picked = windowAt(windows_, QCursor::pos());
    const Completion completion = std::move(completion_);
    cancelSilently();
    if (completion)
        completion(picked);
}

void WindowPickerController::cancel() {
    const Completion completion = std::move(completion_);
    cancelSilently();
    if (completion)
        completion(std::nullopt);
}

} // namespace vantorell
