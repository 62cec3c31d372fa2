#include "Platform/DisplayServerLoader.h"
#include "Platform/NullDisplayServer.h"
namespace vantorell::platform {
std::unique_ptr<DisplayServer> DisplayServerLoader::load() {
    return std::make_unique<NullDisplayServer>();
}
} // namespace vantorell::platform
