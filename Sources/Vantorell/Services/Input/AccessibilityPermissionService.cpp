#include "Vantorell/Services/Input/AccessibilityPermissionService.h"

namespace vantorell {

AccessibilityPermissionService& AccessibilityPermissionService::shared() {
    static AccessibilityPermissionService service;
    return service;
}

platform::DisplayServer& AccessibilityPermissionService::server() const {
    return server_ ? *server_ : platform::DisplayServer::shared();
}

bool AccessibilityPermissionService::isTrusted() const {
    return server().isTrustedForInput();
}

void AccessibilityPermissionService::requestAccess() {
    if (!server().isTrustedForInput())
        server().requestInputTrust();
}

void AccessibilityPermissionService::openAccessibilitySettings() {
    server().openPermissionSettings(platform::PermissionPane::accessibility);
}

} // namespace vantorell
