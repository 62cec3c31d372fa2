#include "Platform/CompositorWatch.h"

#include "Platform/PlatformLoader.h"

namespace vantorell::platform {

namespace {
CompositorWatch* installedWatch = nullptr;
} // namespace

CompositorWatch& CompositorWatch::shared() {
    if (installedWatch)
        return *installedWatch;
    static const std::unique_ptr<CompositorWatch> loaded = PlatformLoader::compositorWatch();
    return *loaded;
}

void CompositorWatch::setShared(CompositorWatch* watch) {
    installedWatch = watch;
}

void FixedCompositorWatch::setCompositing(bool compositing) {
    if (compositing == compositing_)
        return;
    compositing_ = compositing;
    emit compositingChanged(compositing);
}

} // namespace vantorell::platform
