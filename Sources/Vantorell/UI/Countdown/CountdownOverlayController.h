#pragma once

#include "Platform/Input/GlobalInputMonitor.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/Countdown/CountdownState.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vantorell {

class CountdownHUDView;
class FloatingPanel;

// The countdown before a timed capture: a card centred on the screen under the pointer, ticking
// every 50 ms against the monotonic clock. When the time is up the card goes and `onComplete`
// runs 90 ms later, so the card is off screen for the capture. Cancel, or Esc pressed in another
// application, stops it. At most one of the two callbacks runs per countdown, and neither runs
// when the countdown is replaced or cancelled silently.
class CountdownOverlayController : public QObject {
    Q_OBJECT
public:
    // Without an input monitor the countdown runs without Esc; Cancel still works.
    CountdownOverlayController(platform::GlobalInputMonitor* inputMonitor, Scheduler& scheduler,
                               ScreenLocator screenLocator = {},
                               WindowSystem windowSystem = WindowSystem::offscreen(),
                               QObject* parent = nullptr);
    ~CountdownOverlayController() override;

    // Replaces any running countdown without calling its callbacks. `seconds` below 1 counts as 1.
    void start(int seconds, const QString& label, std::function<void()> onComplete,
               std::function<void()> onCancel = {});
    // Stops the countdown and removes its card without calling any callback; also drops a
    // completion that is still waiting out its 90 ms.
    void cancelSilently();

    bool isRunning() const { return running_; }
    const CountdownState& state() const { return state_; }
    // The card's panel while a countdown runs, for inspection.
    FloatingPanel* panel() const;
    CountdownHUDView* hudView() const;

private:
    void tick(std::uint64_t generation);
    void cancelByUser(std::uint64_t generation);

    platform::GlobalInputMonitor* inputMonitor_;
    Scheduler& scheduler_;
    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    CountdownState state_;
    QPointer<FloatingPanel> panel_;
    QPointer<CountdownHUDView> hud_;
    ScheduledWork timer_;
    ScheduledWork completion_;
    std::unique_ptr<platform::MonitorToken> keyMonitor_;

    // Each countdown has its own generation, so that a late tick, key or click of a replaced
    // countdown does nothing.
    std::uint64_t generation_ = 0;
    bool running_ = false;
    SteadyTime startTime_{};
    double totalSeconds_ = 1.0;
    std::function<void()> onComplete_;
    std::function<void()> onCancel_;
};

} // namespace vantorell
