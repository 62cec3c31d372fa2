#pragma once

#include <functional>

namespace vantorell {

class AccessibilityPermissionService;
class ScreenCaptureService;

// What the preferences window and the guide need of the two system permissions: the probes, which
// never prompt, and the openers of their settings. An opener is empty where the system has no such
// settings; the windows then show no button for it. Tests hand in their own.
struct PermissionAccess {
    std::function<bool()> hasScreenPermission;
    std::function<bool()> hasAccessibilityPermission;
    std::function<void()> openScreenRecordingSettings;
    std::function<void()> openAccessibilitySettings;

    // The system's permissions as `capture` and `accessibility` read them; a service not given
    // reads as not granted.
    static PermissionAccess system(ScreenCaptureService* capture,
                                   AccessibilityPermissionService* accessibility);
};

} // namespace vantorell
