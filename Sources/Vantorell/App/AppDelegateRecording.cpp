// The delegate's recording flow: its pill, its click and key aids, and what quitting waits for.
#include "Vantorell/App/AppDelegate.h"

#include "VantorellCore/Preferences/AppPreferences.h"

namespace vantorell {

void AppDelegate::setupRecordingFlow() {
    recordingPillController_ =
        std::make_unique<RecordingPillController>(ScreenLocator{}, services_.windowSystem());
    recordingHUDCoordinator_ = std::make_unique<RecordingHUDCoordinator>(
        services_.inputMonitor.get(), *services_.scheduler, services_.windowSystem());
    if (!services_.recorder || !captureStage_)
        return;
    recordingFlow_ = std::make_unique<RecordingFlow>(
        *captureStage_,
        RecordingFlow::Parts{*services_.recorder, *recordingPillController_, *recordingHUDCoordinator_,
                             *services_.accessibilityPermission, *services_.preferences, *presenter_,
                             *services_.toastController});
    recordingFlow_->updateStatusIcon = [this](bool isRecording) { updateStatusIcon(isRecording); };
    connect(recordingFlow_.get(), &RecordingFlow::phaseChanged, this, [this](RecordingPhase phase) {
        if (phase == RecordingPhase::idle)
            quitAfterRecording();
    });
}

} // namespace vantorell
