// The delegate's recording flow: its pill, its click and key aids, and what quitting waits for.
#include "Vantorell/App/AppDelegate.h"

#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "VantorellCore/Preferences/AppPreferences.h"

namespace vantorell {

void AppDelegate::setupRecordingFlow() {
    recordingPillController_ = std::make_unique<RecordingPillController>();
    recordingHUDCoordinator_ = std::make_unique<RecordingHUDCoordinator>(inputMonitor_.get());
    if (!recorder_ || !captureStage_)
        return;
    recordingFlow_ = std::make_unique<RecordingFlow>(
        *captureStage_,
        RecordingFlow::Parts{*recorder_, *recordingPillController_, *recordingHUDCoordinator_,
                             AccessibilityPermissionService::shared(), AppPreferences::shared(),
                             *presenter_, *toastController_});
    recordingFlow_->updateStatusIcon = [this](bool isRecording) { updateStatusIcon(isRecording); };
    connect(recordingFlow_.get(), &RecordingFlow::phaseChanged, this, [this](RecordingPhase phase) {
        if (phase == RecordingPhase::idle)
            quitAfterRecording();
    });
}

} // namespace vantorell
