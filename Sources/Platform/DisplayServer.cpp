#include "Platform/DisplayServer.h"

#include "Platform/DisplayServerLoader.h"

namespace vantorell::platform {

namespace {
DisplayServer* installed = nullptr;
} // namespace

DisplayServer& DisplayServer::shared() {
    if (installed)
        return *installed;
    static const std::unique_ptr<DisplayServer> loaded = DisplayServerLoader::load();
    return *loaded;
}

void DisplayServer::setShared(DisplayServer* server) {
    installed = server;
}

} // namespace vantorell::platform

namespace vantorell::platform {

std::unique_ptr<FrameStream> DisplayServer::makeFrameStream(const FrameStreamConfiguration&,
                                                            FrameStream::Handler) {
    throw DisplayServerError(QStringLiteral("This display server cannot record the screen."));
}

} // namespace vantorell::platform
