#pragma once

#include "Platform/DisplayServer.h"

namespace vantorell::platform {

// Stands in where no window system can be reached: no displays, no windows, every grab fails.
// Keeps the rest of the application usable without capture.
class NullDisplayServer final : public DisplayServer {
public:
    DesktopContent desktopContent() override { return {}; }
    std::vector<Display> displays() override { return {}; }
    QImage grabRegion(const QRect& region, const std::vector<WindowId>& leftOut) override;
    QImage grabWindow(WindowId window) override;
    std::optional<QPoint> pointerPosition() override { return std::nullopt; }
    bool hasScreenCapturePermission() override { return true; }
    void requestScreenCapturePermission() override {}
    bool isTrustedForInput() override { return false; }
    void requestInputTrust() override {}
    bool openPermissionSettings(PermissionPane) override { return false; }
};

} // namespace vantorell::platform
