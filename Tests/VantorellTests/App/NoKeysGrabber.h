#pragma once

#include "Platform/Input/HotkeyGrabber.h"

namespace vantorell::testing {

// Takes every hotkey and never reports a key: for tests of the app's commands that must not
// reach the real X server's keyboard.
class NoKeysGrabber : public platform::HotkeyGrabber {
public:
    bool grab(int, QKeyCombination) override { return true; }
    void ungrab(int) override {}
};

} // namespace vantorell::testing
