#include "Vantorell/UI/Common/WindowSystem.h"

#include "Platform/CompositorWatch.h"
#include "Platform/WindowHints.h"

namespace vantorell {

WindowSystem WindowSystem::offscreen() {
    static platform::NullWindowHints hints;
    static platform::FixedCompositorWatch compositor(true);
    return WindowSystem{&hints, &compositor};
}

} // namespace vantorell
