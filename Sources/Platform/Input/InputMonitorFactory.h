#pragma once

#include "Platform/Input/GlobalInputMonitor.h"

#include <memory>

namespace vantorell::platform {

// The monitor for the session Qt runs in: XInput 2 on X11, else one that offers nothing.
std::unique_ptr<GlobalInputMonitor> makeGlobalInputMonitor();

} // namespace vantorell::platform
