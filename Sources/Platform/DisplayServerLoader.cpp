#include "Platform/DisplayServerLoader.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "Platform/NullDisplayServer.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"

namespace vantorell::platform {

std::unique_ptr<DisplayServer> DisplayServerLoader::load() {
    if (SessionEnvironment::hasX11Display()) {
        if (auto connection = X11Connection::open(SessionEnvironment::x11DisplayName()))
            return std::make_unique<X11DisplayServer>(std::move(connection));
    }
    return std::make_unique<NullDisplayServer>();
}

} // namespace vantorell::platform
