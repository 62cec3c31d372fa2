#include "Platform/Input/HotkeyGrabber.h"

#include "Platform/X11/X11HotkeyGrabber.h"

namespace vantorell::platform {

std::unique_ptr<HotkeyGrabber> makeHotkeyGrabber() {
    return std::make_unique<X11HotkeyGrabber>();
}

} // namespace vantorell::platform
