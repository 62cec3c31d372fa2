#include "Platform/Input/PointerInput.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "Platform/X11/X11PointerInput.h"

namespace vantorell::platform {

std::unique_ptr<PointerInput> makePointerInput() {
    if (SessionEnvironment::hasX11Display()) {
        if (auto input = X11PointerInput::connect(SessionEnvironment::x11DisplayName()))
            return input;
    }
    return std::make_unique<NullPointerInput>();
}

} // namespace vantorell::platform
