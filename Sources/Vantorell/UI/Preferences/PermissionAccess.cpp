#include "Vantorell/UI/Preferences/PermissionAccess.h"

#include "Vantorell/Services/AccessibilityPermissionService.h"
#include "Vantorell/Services/ScreenCaptureService.h"

namespace vantorell {

PermissionAccess PermissionAccess::system() {
    return {
        [] { return ScreenCaptureService::shared().hasScreenRecordingPermission(); },
        [] { return AccessibilityPermissionService::shared().isTrusted(); },
        [] { ScreenCaptureService::shared().openScreenRecordingSettings(); },
        [] { AccessibilityPermissionService::shared().openAccessibilitySettings(); },
    };
}

} // namespace vantorell
