#include "Platform/PlatformLoader.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "Platform/NullDisplayServer.h"
#include "Platform/X11/X11CompositorWatch.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Platform/X11/X11HotkeyGrabber.h"
#include "Platform/X11/X11InputMonitor.h"

#include <QGuiApplication>

namespace vantorell::platform {

PlatformLoader::Session PlatformLoader::session() {
    return SessionEnvironment::hasX11Display() ? Session::x11 : Session::none;
}

std::unique_ptr<DisplayServer> PlatformLoader::displayServer() {
    if (session() == Session::x11) {
        if (auto connection = X11Connection::open(SessionEnvironment::x11DisplayName()))
            return std::make_unique<X11DisplayServer>(std::move(connection));
    }
    return std::make_unique<NullDisplayServer>();
}

std::unique_ptr<GlobalInputMonitor> PlatformLoader::inputMonitor() {
    if (session() == Session::x11 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto monitor = X11InputMonitor::connect(SessionEnvironment::x11DisplayName()))
            return monitor;
    }
    return std::make_unique<NullInputMonitor>();
}

std::unique_ptr<HotkeyGrabber> PlatformLoader::hotkeyGrabber() {
    return std::make_unique<X11HotkeyGrabber>();
}

std::unique_ptr<CompositorWatch> PlatformLoader::compositorWatch() {
    if (session() == Session::x11 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto watch = X11CompositorWatch::connect(SessionEnvironment::x11DisplayName()))
            return watch;
    }
    return std::make_unique<FixedCompositorWatch>(true);
}

} // namespace vantorell::platform
