#include "Platform/CompositorWatch.h"

namespace vantorell::platform {

void FixedCompositorWatch::setCompositing(bool compositing) {
    if (compositing == compositing_)
        return;
    compositing_ = compositing;
    emit compositingChanged(compositing);
}

} // namespace vantorell::platform
