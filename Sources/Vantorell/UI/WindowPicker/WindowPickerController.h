#pragma once

#include "Vantorell/Services/Capture/PickableWindow.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/OverlaySession/OverlaySession.h"
#include "Vantorell/UI/WindowPicker/WindowPickerState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace vantorell {

namespace platform {
class DisplayServer;
} // namespace platform

class KeyHandlingOverlayPanel;
class WindowPickerOverlayView;

// Lets the user point at one of the listed windows on the live screen. The first listed window
// under the pointer wins, whatever lies on top of it. A click picks it (or nothing, where no
// listed window lies); Esc and Cancel pick nothing. A picker replaced by a new one ends without
// calling its completion.
class WindowPickerController : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<PickableWindow>&)>;

    // With `displayServer` (not owned), the pictures behind the picker are grabbed through it, all
    // screens together; without one, through Qt, one screen after another.
    explicit WindowPickerController(WindowSystem windowSystem = WindowSystem::offscreen(),
                                    platform::DisplayServer* displayServer = nullptr,
                                    QObject* parent = nullptr);
    ~WindowPickerController() override;

    // Shows the picker and returns at once; the completion runs at most once, after every panel
    // has gone.
    void beginPicking(std::vector<PickableWindow> windows, Completion completion);
    // The same picker, awaited: the picked window once every panel has gone, or none. A picker
    // replaced by a new one or ended by cancelSilently() picks none.
    QCoro::Task<std::optional<PickableWindow>> pick(std::vector<PickableWindow> windows);
    // Ends a running picker without calling its completion.
    void cancelSilently();

    bool isPicking() const { return session_.isRunning(); }
    const WindowPickerState& state() const { return state_; }
    const std::vector<QPointer<KeyHandlingOverlayPanel>>& panels() const { return session_.panels(); }
    WindowPickerOverlayView* viewOn(const QScreen* screen) const;

    // The first of `windows` whose frame (Qt's global points) holds `point`; a frame holds its
    // top and left edges, not its bottom and right ones.
    static std::optional<PickableWindow> windowAt(const std::vector<PickableWindow>& windows,
                                                  const QPointF& point);

private:
    struct Awaiter;
    void hover(const QPointF& globalPoint);
    void pickUnderPointer();
    void finish(const std::optional<PickableWindow>& picked);

    WindowSystem windowSystem_;
    platform::DisplayServer* displayServer_;
    OverlaySession session_;
    Completion completion_;
    // Resumes the awaiting pick() of a picker that ends without calling its completion.
    std::function<void()> abandon_;
    std::vector<PickableWindow> windows_;
    WindowPickerState state_;
};

} // namespace vantorell
