#include "Vantorell/UI/Preferences/PermissionAccess.h"

#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"

namespace vantorell {

PermissionAccess PermissionAccess::system() {
    // X11 asks no permission for either, so there are no settings to open: the windows show no
    // button that could only do nothing.
    return {
        [] { return ScreenCaptureService::shared().hasScreenRecordingPermission(); },
        [] { return AccessibilityPermissionService::shared().isTrusted(); },
        {},
        {},
    };
}

} // namespace vantorell
