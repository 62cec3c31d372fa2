#include "Vantorell/UI/Preferences/PermissionAccess.h"

#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"

namespace vantorell {

PermissionAccess PermissionAccess::system(ScreenCaptureService* capture,
                                          AccessibilityPermissionService* accessibility) {
    // X11 asks no permission for either, so there are no settings to open: the windows show no
    // button that could only do nothing.
    return {
        [capture] { return capture && capture->hasScreenRecordingPermission(); },
        [accessibility] { return accessibility && accessibility->isTrusted(); },
        {},
        {},
    };
}

} // namespace vantorell
