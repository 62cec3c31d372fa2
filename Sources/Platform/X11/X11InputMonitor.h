#pragma once

#include "Platform/Input/GlobalInputMonitor.h"

#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace vantorell::platform {

// Global key and button presses on X11, read as XInput 2 raw events from the root window over a
// connection of its own, so that nothing is grabbed and nothing is consumed. Events that went to
// this process's own windows are dropped: a key while one of our windows has keyboard focus, a
// click over one of our input-taking windows. X11 asks for no consent before keys can be watched.
class X11InputMonitor final : public GlobalInputMonitor {
public:
    // nullptr when the display cannot be opened or has no XInput 2.2.
    static std::unique_ptr<X11InputMonitor> connect(const QString& displayName);
    ~X11InputMonitor() override;
    X11InputMonitor(const X11InputMonitor&) = delete;
    X11InputMonitor& operator=(const X11InputMonitor&) = delete;

    std::unique_ptr<MonitorToken> monitorKeyPresses(KeyHandler handler) override;
    std::unique_ptr<MonitorToken> monitorButtonPresses(ButtonHandler handler) override;

private:
    X11InputMonitor(xcb_connection_t* connection, std::uint32_t root, std::uint8_t xinputOpcode);

    void selectEvents();
    void readEvents();
    void handleRawEvent(std::uint16_t eventType, std::uint32_t detail);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint8_t xinputOpcode_;
    _XCBKeySymbols* keySymbols_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<InputHandlerRegistry> registry_;
    std::uint32_t selectedMask_ = 0;
    // Modifier keys seen pressed and not yet released, by keycode.
    std::map<std::uint32_t, Qt::KeyboardModifiers> heldModifierKeys_;
};

} // namespace vantorell::platform
