#pragma once

#include "Platform/Input/HotkeyGrabber.h"
#include "Platform/Media/MediaSample.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace vantorell::platform {

// Hotkeys as passive key grabs on every root window, over a connection of its own, so that it
// works whatever Qt's platform plugin is and the keys never reach Qt as well. Each combination
// is grabbed with every state of Caps Lock and Num Lock, since the server matches the lock
// modifiers too. The keyboard stays free (asynchronous grabs) and refused grabs are reported,
// not fatal.
class X11HotkeyGrabber final : public HotkeyGrabber {
public:
    // Connects to `displayName`, or to the display DISPLAY names when it is empty. When no
    // connection can be made the grabber refuses every combination.
    explicit X11HotkeyGrabber(const QByteArray& displayName = {});
    ~X11HotkeyGrabber() override;
    X11HotkeyGrabber(const X11HotkeyGrabber&) = delete;
    X11HotkeyGrabber& operator=(const X11HotkeyGrabber&) = delete;

    bool isConnected() const;

    bool grab(int id, QKeyCombination combination) override;
    void ungrab(int id) override;

    // Waits until the server has answered one request and handles every event that came before
    // the answer. Callers that injected input through the server use it to see that input
    // handled without waiting on the event loop.
    void processPendingEvents();

    // Tells a key's first press from the keyboard's repeats of it while it is held. The server
    // sends repeats as further presses when it offers detectable auto-repeat, else each as a
    // release and a press with the same time.
    class RepeatFilter {
    public:
        explicit RepeatFilter(bool detectableAutoRepeat = false) : detectable_(detectableAutoRepeat) {}
        // True for a new press, false for a repeat.
        bool press(std::uint8_t keycode, std::uint32_t time);
        void release(std::uint8_t keycode, std::uint32_t time);
        // The key's release will not be seen (its grab has gone).
        void forget(std::uint8_t keycode) { keysDown_.erase(keycode); }

    private:
        bool detectable_;
        std::set<std::uint8_t> keysDown_;
        // While no key is down, a press reaches this client only through one of its passive
        // grabs, which the server holds until that key is released; after that the releases of
        // other keys go elsewhere.
        std::uint8_t activeKey_ = 0;
        std::uint8_t lastReleasedKey_ = 0;
        std::uint32_t lastReleaseTime_ = 0;
    };

private:
    struct Grab {
        QKeyCombination combination;
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
    };

    std::vector<std::uint16_t> lockVariants() const;
    // Sends one request per root, keycode and lock variant; true when the server granted all.
    bool requestGrabs(const Grab& grab);
    void releaseGrabs(const Grab& grab);
    // Handles the events xcb holds, after reading what the socket has when `readSocket`.
    void handleEvents(bool readSocket);
    void handleKeyPress(std::uint8_t keycode, std::uint16_t state, std::uint32_t time);
    void handleKeyRelease(std::uint8_t keycode, std::uint32_t time);

    xcb_connection_t* connection_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    std::vector<std::uint32_t> roots_;
    std::uint16_t numLockMask_ = 0;
    std::map<int, Grab> grabs_;
    RepeatFilter repeats_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vantorell::platform
