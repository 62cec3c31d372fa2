#include "Platform/Desktop/SessionEnvironment.h"

#include <QtGlobal>

namespace vantorell::platform {

bool SessionEnvironment::hasX11Display() {
    return !x11DisplayName().isEmpty();
}

QString SessionEnvironment::x11DisplayName() {
    return qEnvironmentVariable("DISPLAY");
}

} // namespace vantorell::platform
