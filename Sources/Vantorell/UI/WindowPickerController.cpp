#include "Vantorell/UI/WindowPickerController.h"

#include "Vantorell/Services/ScreenCoordinateHelper.h"
#include "Vantorell/UI/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/WindowPickerOverlayView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace vantorell {

// The pointer's moves anywhere in the application, so the highlight follows it across screens.
class WindowPickerController::MouseMonitor : public QObject {
public:
    explicit MouseMonitor(WindowPickerController* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~MouseMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each move reaches the window first and then its widgets; one look is enough.
        if (event->type() == QEvent::MouseMove && watched->isWidgetType() && owner_)
            owner_->hover(static_cast<QMouseEvent*>(event)->globalPosition());
        return false;
    }

private:
    QPointer<WindowPickerController> owner_;
};

// Esc from any panel ends the picker; other keys go on to the panel, which swallows Space.
class WindowPickerController::KeyMonitor : public QObject {
public:
    explicit KeyMonitor(WindowPickerController* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        // Cancelling deletes this monitor: nothing of it is touched afterwards.
        if (owner_)
            owner_->cancel();
        return true;
    }

private:
    QPointer<WindowPickerController> owner_;
};

WindowPickerController::WindowPickerController(QObject* parent) : QObject(parent) {
    connect(qApp, &QGuiApplication::screenRemoved, this, &WindowPickerController::screenRemoved);
}

WindowPickerController::~WindowPickerController() {
    cancelSilently();
}

std::optional<PickableWindow> WindowPickerController::windowAt(const std::vector<PickableWindow>& windows,
                                                               const QPointF& point) {
    for (const PickableWindow& window : windows) {
        const QRectF& frame = window.cgFrame;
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

    QPointer<WindowPickerController> self(this);
    const auto onCancel = [self] {
        if (self)
            self->cancel();
    };
    KeyHandlingOverlayPanel* keyboardPanel = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* panel = new KeyHandlingOverlayPanel(screen);
        panel->setMouseTracking(true);
        panel->onEscape = onCancel;
        const bool showInstructions = screen == pointerScreen;
        panel->setContent(new WindowPickerOverlayView(
            screen, state_, showInstructions,
            [self] {
                if (self)
                    self->pick();
            },
            onCancel));
        if (showInstructions || !keyboardPanel)
            keyboardPanel = panel;
        panels_.emplace_back(panel);
    }
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel != keyboardPanel)
            panel->present(false);
    if (keyboardPanel)
        keyboardPanel->present(true);

    if (!panels_.empty())
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    mouseMonitor_ = std::make_unique<MouseMonitor>(this);
    keyMonitor_ = std::make_unique<KeyMonitor>(this);
}

void WindowPickerController::cancelSilently() {
    mouseMonitor_.reset();
    keyMonitor_.reset();
    if (!panels_.empty())
        QGuiApplication::restoreOverrideCursor();
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel)
            panel->dismiss();
    panels_.clear();
    windows_.clear();
    if (state_.hoveredWindow())
        state_.setHoveredWindow(std::nullopt);
    completion_ = nullptr;
}

WindowPickerOverlayView* WindowPickerController::viewOn(const QScreen* screen) const {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel && panel->overlaidScreen() == screen)
            return static_cast<WindowPickerOverlayView*>(panel->content());
    return nullptr;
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

void WindowPickerController::screenRemoved(QScreen* screen) {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_) {
        if (panel && panel->overlaidScreen() == screen) {
            cancel();
            return;
        }
    }
}

} // namespace vantorell
