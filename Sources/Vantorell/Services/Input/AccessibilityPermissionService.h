#pragma once

#include "Platform/DisplayServer.h"

namespace vantorell {

// Whether this process may synthesise input (scrolling capture's wheel events, the keystroke
// display's key monitor), the prompt for it and the way to its settings. Reads the trust afresh at
// every call: the user can change it at any time.
class AccessibilityPermissionService {
public:
    static AccessibilityPermissionService& shared();

    // A service on `server`; without one it asks the shared display server at every call.
    explicit AccessibilityPermissionService(platform::DisplayServer* server = nullptr) : server_(server) {}

    bool isTrusted() const;
    // Shows the system's prompt when the process is still not trusted; does not wait for the answer.
    void requestAccess();
    void openAccessibilitySettings();

private:
    platform::DisplayServer& server() const;

    platform::DisplayServer* server_;
};

} // namespace vantorell
