#pragma once

#include "Platform/DisplayServer.h"

#include <memory>

namespace vantorell::platform {

// Picks the display server for this session: X11 when an X display is named and answers, the
// null server otherwise.
class DisplayServerLoader {
public:
    static std::unique_ptr<DisplayServer> load();
};

} // namespace vantorell::platform
