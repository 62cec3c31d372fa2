#include "Platform/DisplayServer.h"

#include "Platform/PlatformLoader.h"

namespace vantorell::platform {

namespace {
DisplayServer* installed = nullptr;
} // namespace

DisplayServer& DisplayServer::shared() {
    if (installed)
        return *installed;
    static const std::unique_ptr<DisplayServer> loaded = PlatformLoader::displayServer();
    return *loaded;
}

void DisplayServer::setShared(DisplayServer* server) {
    installed = server;
}

} // namespace vantorell::platform
