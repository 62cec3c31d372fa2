#pragma once

#include "Platform/Input/GlobalInputMonitor.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/RecordingHUD/KeystrokeHUDState.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <memory>
#include <optional>

class QScreen;

namespace vantorell {

class FloatingPanel;
class KeystrokeHUDView;

// The aids drawn into a recording: a ripple at the pointer for every left (gold) or right (crimson)
// press made in another application, and a capsule near the bottom of the recorded screen with the
// last key combination, hidden 1.35 s after the last key. Every panel floats above everything and
// lets clicks through; none is left out of the recording.
class RecordingHUDCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr Millis rippleLifetime{450};
    static constexpr Millis keystrokeHoldTime{1350};

    // Without an input monitor nothing is ever shown.
    RecordingHUDCoordinator(platform::GlobalInputMonitor* inputMonitor, Scheduler& scheduler,
                            WindowSystem windowSystem = WindowSystem::offscreen(), QObject* parent = nullptr);
    ~RecordingHUDCoordinator() override;

    // Stops whatever runs, then watches clicks and/or keys. The capsule sits near the bottom
    // centre of what is recorded: `recordedArea` (in `targetScreen`'s own points, origin at its
    // top left) when an area is recorded, else the visible part of `targetScreen` (the primary
    // screen when none is given).
    void start(bool showClicks, bool showKeystrokes, QScreen* targetScreen,
               std::optional<QRect> recordedArea = std::nullopt);
    // Where the capsule goes for a recording of `recordedArea` (global points): near its bottom
    // centre, or its middle when the area is too low to hold it there.
    static QRect capsuleFrame(const QRect& recordedArea);
    // Removes the monitors and every panel at once; may be called at any time.
    void stop();

    // How a key press is shown: "Ctrl+Shift+A", "Space", "Ctrl+Alt+↩"; empty when it shows
    // nothing (a modifier alone, a key that types only white space).
    static QString formatKeyEvent(const platform::GlobalKeyPress& press);

    const KeystrokeHUDState& keystrokeState() const { return keystrokeState_; }
    FloatingPanel* keystrokePanel() const;
    KeystrokeHUDView* keystrokeView() const;
    // The ripple panels on screen now.
    QList<FloatingPanel*> ripplePanels() const;

private:
    void spawnClickRipple(QPoint at, bool isRightClick);
    void showKeystroke(const QString& text);

    platform::GlobalInputMonitor* inputMonitor_;
    Scheduler& scheduler_;
    WindowSystem windowSystem_;
    std::unique_ptr<platform::MonitorToken> clickMonitor_;
    std::unique_ptr<platform::MonitorToken> keyMonitor_;
    QPointer<FloatingPanel> keystrokePanel_;
    QPointer<KeystrokeHUDView> keystrokeView_;
    KeystrokeHUDState keystrokeState_;
    ScheduledWork keyHideWork_;
    QHash<QUuid, QPointer<FloatingPanel>> activeRipplePanels_;
};

} // namespace vantorell
