#include "Platform/WindowHints.h"

#include "Platform/PlatformLoader.h"

#include <memory>

namespace vantorell::platform {

WindowHints& WindowHints::shared() {
    static const std::unique_ptr<WindowHints> loaded = PlatformLoader::windowHints();
    return *loaded;
}

} // namespace vantorell::platform
