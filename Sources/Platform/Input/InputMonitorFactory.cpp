#include "Platform/Input/InputMonitorFactory.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "Platform/X11/X11InputMonitor.h"

#include <QGuiApplication>

namespace vantorell::platform {

std::unique_ptr<GlobalInputMonitor> makeGlobalInputMonitor() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto monitor = X11InputMonitor::connect(SessionEnvironment::x11DisplayName()))
            return monitor;
    }
    return std::make_unique<NullInputMonitor>();
}

} // namespace vantorell::platform
