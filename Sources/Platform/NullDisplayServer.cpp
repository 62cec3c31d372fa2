#include "Platform/NullDisplayServer.h"

namespace vantorell::platform {

namespace {
QString noServerText() {
    return QStringLiteral("No display server is available.");
}
} // namespace

QImage NullDisplayServer::grabRegion(const QRect&, const std::vector<WindowId>&) {
    throw DisplayServerError(noServerText());
}

QImage NullDisplayServer::grabWindow(WindowId) {
    throw DisplayServerError(noServerText());
}

} // namespace vantorell::platform
