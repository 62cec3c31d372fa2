#pragma once

#include <functional>

namespace vantorell {

// What the preferences window and the guide need of the two system permissions: the probes, which
// never prompt, and the openers of their settings. An opener is empty where the system has no such
// settings; the windows then show no button for it. Tests hand in their own.
struct PermissionAccess {
    std::function<bool()> hasScreenPermission;
    std::function<bool()> hasAccessibilityPermission;
    std::function<void()> openScreenRecordingSettings;
    std::function<void()> openAccessibilitySettings;

    // The application's own: the capture service and the accessibility service.
    static PermissionAccess system();
};

} // namespace vantorell
