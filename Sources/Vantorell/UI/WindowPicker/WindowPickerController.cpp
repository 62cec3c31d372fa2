#include "Vantorell/UI/WindowPicker/WindowPickerController.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vantorell {

WindowPickerController::WindowPickerController(WindowSystem windowSystem,
                                               platform::DisplayServer* displayServer, QObject* parent)
    : QObject(parent), windowSystem_(windowSystem), displayServer_(displayServer) {}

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
            self->finish(std::nullopt);
    };
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Every picture of the live screen is taken before the first panel covers it.
    const std::vector<QImage> backdrops =
        ScreenBackdrop::takeAll(screens, *windowSystem_.compositor, displayServer_);
    for (qsizetype index = 0; index < screens.size(); ++index) {
        QScreen* screen = screens[index];
        const bool showInstructions = screen == pointerScreen;
        auto* view = new WindowPickerOverlayView(
            screen, state_, showInstructions,
            [self] {
                if (self)
                    self->pickUnderPointer();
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

// Suspends its coroutine until the picker ends: resumed with what was picked, or with none when
// the picker is replaced or ended silently.
struct WindowPickerController::Awaiter {
    WindowPickerController& controller;
    std::vector<PickableWindow> windows;
    std::optional<PickableWindow> picked;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        controller.beginPicking(std::move(windows),
                                [this, waiting](const std::optional<PickableWindow>& window) {
                                    picked = window;
                                    waiting.resume();
                                });
        controller.abandon_ = [waiting] { waiting.resume(); };
    }
    std::optional<PickableWindow> await_resume() { return std::move(picked); }
};

QCoro::Task<std::optional<PickableWindow>> WindowPickerController::pick(std::vector<PickableWindow> windows) {
    // Named: a temporary awaiter's members are destroyed twice by some compilers.
    Awaiter picking{*this, std::move(windows), std::nullopt};
    co_return co_await picking;
}

void WindowPickerController::cancelSilently() {
    session_.end();
    windows_.clear();
    if (state_.hoveredWindow())
        state_.setHoveredWindow(std::nullopt);
    completion_ = nullptr;
    if (const auto abandon = std::exchange(abandon_, nullptr))
        abandon();
}

WindowPickerOverlayView* WindowPickerController::viewOn(const QScreen* screen) const {
    return static_cast<WindowPickerOverlayView*>(session_.contentOn(screen));
}

void WindowPickerController::hover(const QPointF& globalPoint) {
    state_.setHoveredWindow(windowAt(windows_, globalPoint));
}

void WindowPickerController::pickUnderPointer() {
    std::optional<PickableWindow> picked = state_.hoveredWindow();
    if (!picked)
        picked = windowAt(windows_, QCursor::pos());
    finish(picked);
}

void WindowPickerController::finish(const std::optional<PickableWindow>& picked) {
    const Completion completion = std::move(completion_);
    abandon_ = nullptr;
    cancelSilently();
    if (completion)
        completion(picked);
}

} // namespace vantorell
