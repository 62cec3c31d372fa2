#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantorell::platform {

// Takes key combinations system-wide, so that they reach this process whichever window has the
// keyboard, and reports each press of one.
class HotkeyGrabber {
public:
    virtual ~HotkeyGrabber() = default;

    // Takes `combination` and reports its presses as `id`, replacing what `id` held before.
    // False when the combination cannot be had: another client holds it, this process already
    // holds it under another id, the keyboard has no such key, or there is no display. A refused
    // combination leaves nothing behind.
    virtual bool grab(int id, QKeyCombination combination) = 0;
    // Lets go of what `id` holds; nothing happens when it holds nothing.
    virtual void ungrab(int id) = 0;

    // Called from the event loop of the thread that made the grabber, once per press of a taken
    // combination: a key held down reports once, however often the keyboard repeats it. It must
    // not destroy the grabber.
    std::function<void(int id)> onPressed;
    // While onPressed runs: when the key went down, in microseconds of the capture clock
    // (steadyClockMicroseconds), as the window system stamped the press; none when it did not say
    // or the stamp is not believable. A busy machine may report a press well after it happened.
    std::optional<std::int64_t> pressedAt;
};

// For sessions without a keyboard to take keys from (offscreen, or not served): refuses every
// combination.
class NullHotkeyGrabber final : public HotkeyGrabber {
public:
    bool grab(int, QKeyCombination) override { return false; }
    void ungrab(int) override {}
};

} // namespace vantorell::platform
