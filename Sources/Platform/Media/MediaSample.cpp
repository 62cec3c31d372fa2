#include "Platform/Media/MediaSample.h"

namespace vantorell::platform {

int AudioSampleBuffer::frameCount() const {
    const int bytesPerSample = format == AudioSampleFormat::s16 ? 2 : 4;
    if (channels <= 0)
        return 0;
    return static_cast<int>(data.size() / (bytesPerSample * channels));
}

} // namespace vantorell::platform
