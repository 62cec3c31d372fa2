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

namespace vantorell::platform {

std::vector<QImage> DisplayServer::grabRegions(const std::vector<QRect>& regions,
                                               const std::vector<WindowId>& leftOut) {
    std::vector<QImage> images;
    for (const QRect& region : regions)
        images.push_back(grabRegion(region, leftOut));
    return images;
}

std::optional<QImage> DisplayServer::grabRegionApart(const QRect&) const {
    return std::nullopt;
}

std::unique_ptr<FrameStream> DisplayServer::makeFrameStream(const FrameStreamConfiguration&,
                                                            FrameStream::Handler) {
    throw DisplayServerError(QStringLiteral("This display server cannot record the screen."));
}

} // namespace vantorell::platform
