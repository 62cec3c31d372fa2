#include "Platform/Audio/AudioCapture.h"

namespace vantorell::platform {

QCoro::Task<bool> NullAudioCapture::requestMicrophoneAccess() {
    co_return false;
}

std::unique_ptr<AudioRecording> NullAudioCapture::start(bool systemAudio, bool microphone, Handler) {
    if (!systemAudio && !microphone)
        return nullptr;
    throw AudioCaptureError(QStringLiteral("This session has no audio server to record from."));
}

} // namespace vantorell::platform
