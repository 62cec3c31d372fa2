#include "Platform/PlatformLoader.h"

#include "Platform/Audio/AudioCapture.h"
#include "Platform/Desktop/SessionEnvironment.h"
#include "Platform/MediaModule.h"
#include "Platform/NullDisplayServer.h"
#include "Platform/X11/X11CompositorWatch.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Platform/X11/X11HotkeyGrabber.h"
#include "Platform/X11/X11InputMonitor.h"
#include "Platform/X11/X11PointerInput.h"
#include "Platform/X11/X11WindowHints.h"

#include <QGuiApplication>

namespace vantorell::platform {

namespace {

bool x11DisplayNamed() {
    return PlatformLoader::backend() == PlatformLoader::Backend::x11 && SessionEnvironment::hasX11Display();
}

// For the X11 pieces that tell Qt's own windows apart.
bool qtShowsX11Display() {
    return x11DisplayNamed() && QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

PlatformLoader::Backend PlatformLoader::backend() {
    return qEnvironmentVariable(backendVariable) == QLatin1String("null") ? Backend::null : Backend::x11;
}

std::unique_ptr<DisplayServer> PlatformLoader::displayServer() {
    if (x11DisplayNamed()) {
        if (auto connection = X11Connection::open(SessionEnvironment::x11DisplayName()))
            return std::make_unique<X11DisplayServer>(std::move(connection));
    }
    return std::make_unique<NullDisplayServer>();
}

std::unique_ptr<GlobalInputMonitor> PlatformLoader::inputMonitor() {
    if (qtShowsX11Display()) {
        if (auto monitor = X11InputMonitor::connect(SessionEnvironment::x11DisplayName()))
            return monitor;
    }
    return std::make_unique<NullInputMonitor>();
}

std::unique_ptr<HotkeyGrabber> PlatformLoader::hotkeyGrabber() {
    if (backend() == Backend::x11)
        return std::make_unique<X11HotkeyGrabber>();
    return std::make_unique<NullHotkeyGrabber>();
}

std::unique_ptr<PointerInput> PlatformLoader::pointerInput() {
    if (x11DisplayNamed()) {
        if (auto input = X11PointerInput::connect(SessionEnvironment::x11DisplayName()))
            return input;
    }
    return std::make_unique<NullPointerInput>();
}

std::unique_ptr<AudioCapture> PlatformLoader::audioCapture() {
    if (backend() == Backend::x11)
        return MediaModule::shared().makeAudioCapture();
    return std::make_unique<NullAudioCapture>();
}

std::unique_ptr<WindowHints> PlatformLoader::windowHints() {
    if (backend() == Backend::x11) {
        if (auto hints = X11WindowHints::connect())
            return hints;
    }
    return std::make_unique<NullWindowHints>();
}

std::unique_ptr<CompositorWatch> PlatformLoader::compositorWatch() {
    if (qtShowsX11Display()) {
        if (auto watch = X11CompositorWatch::connect(SessionEnvironment::x11DisplayName()))
            return watch;
    }
    return std::make_unique<FixedCompositorWatch>(true);
}

} // namespace vantorell::platform
