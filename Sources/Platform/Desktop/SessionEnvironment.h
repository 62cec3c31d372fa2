#pragma once

#include <QString>

namespace vantorell::platform {

// What kind of graphical session the process runs in.
class SessionEnvironment {
public:
    // True when an X11 display is named (DISPLAY set and not empty).
    static bool hasX11Display();
    // The display name, such as ":0", or empty.
    static QString x11DisplayName();
};

} // namespace vantorell::platform
