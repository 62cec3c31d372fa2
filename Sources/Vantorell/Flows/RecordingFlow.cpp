#include "Vantorell/Flows/RecordingFlow.h"

#include "Platform/FrameStream.h"
#include "Vantorell/Flows/CaptureErrorReporter.h"
#include "Vantorell/Flows/CapturePresenter.h"
#include "Vantorell/Flows/CaptureStage.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"
#include "Vantorell/UI/RecordingPill/RecordingPillController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QDir>

namespace vantorell {

namespace {

constexpr double stoppedToastSeconds = 2.8;

} // namespace

RecordingFlow::RecordingFlow(CaptureStage& stage, Parts parts, QObject* parent)
    : QObject(parent), stage_(stage), parts_(parts) {
    // A file that can no longer be written ends the recording as the Stop command would.
    connect(&parts_.recorder, &ScreenRecorder::writingFailed, this, [this] {
        if (phase_ == RecordingPhase::recording)
            stopRecordingFlow();
    });
}

void RecordingFlow::setPhase(RecordingPhase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    emit phaseChanged(phase);
}

void RecordingFlow::setStatusIcon(bool isRecording) {
    if (updateStatusIcon)
        updateStatusIcon(isRecording);
}

void RecordingFlow::toggleRecording(std::optional<platform::MediaTime> commandedAt) {
    // A recording on its way, running or finishing: the command is a stop.
    if (phase_ != RecordingPhase::idle || parts_.recorder.isRecording()) {
        stopRecordingFlow(commandedAt);
        return;
    }
    selectThenRecord();
}

QCoro::Task<> RecordingFlow::selectThenRecord() {
    const QPointer<RecordingFlow> self(this);
    parts_.recorder.prepareToRecord();
    QCoro::Task<std::optional<AreaSelectionOutcome>> selecting =
        stage_.selectLiveArea(AreaSelectionMode::recordArea, {}, [self] { return !self.isNull(); });
    const std::optional<AreaSelectionOutcome> outcome = co_await std::move(selecting);
    if (!self)
        co_return;
    if (!outcome) {
        self->parts_.recorder.cancelPreparation();
        co_return;
    }
    if (const auto* area = std::get_if<AreaSelectionOutcome::Area>(&outcome->kind))
        self->beginRecording(area->screen, area->localRect.toAlignedRect(), outcome->endedAt);
    else if (const auto* full = std::get_if<AreaSelectionOutcome::FullScreen>(&outcome->kind))
        self->beginRecording(full->screen, std::nullopt, outcome->endedAt);
}

void RecordingFlow::beginRecording(QScreen* screen, std::optional<QRect> localCropRect,
                                   std::optional<platform::MediaTime> startedAt) {
    // One recording at a time: a selection finished while another start runs is dropped.
    if (phase_ != RecordingPhase::idle || parts_.recorder.isRecording())
        return;
    stopPending_ = false;
    setPhase(RecordingPhase::starting);
    runStart(screen, localCropRect, startedAt);
}

QCoro::Task<> RecordingFlow::runStart(QPointer<QScreen> screen, std::optional<QRect> localCropRect,
                                      std::optional<platform::MediaTime> startedAt) {
    const QPointer<RecordingFlow> self(this);
    ScreenRecorder::StartRequest request;
    // The user's start: the file and the pill count from here, not from when the recorder is ready.
    request.startedAt = startedAt.value_or(platform::steadyClockMicroseconds());
    try {
        request.saveFolder = QDir::cleanPath(parts_.preferences.ensureSaveFolderExists().toLocalFile());
    } catch (...) {
        failStart(std::current_exception());
        co_return;
    }
    const AppPreferences& settings = parts_.preferences;
    request.screen = screen;
    request.localCropRect = localCropRect;
    request.format = settings.recordingFormat();
    request.captureSystemAudio = settings.recordSystemAudio();
    request.captureMicrophone = settings.recordMicrophone();
    const bool showClicks = settings.recordClickHighlights();
    const bool showKeystrokes = settings.recordKeystrokeHUD();
    if (showKeystrokes && !parts_.accessibility.isTrusted())
        parts_.accessibility.requestAccess();

    // The pill's window exists once it is made, before it shows: the recorder leaves it out from the
    // first frame on. The frames start before anything else of the start, so that the recording
    // shows the screen from the user's press: showing the pill and the aids (the first time, with
    // what Qt sets up for their animations) waits on nothing the first picture needs.
    parts_.pill.prepare(parts_.recorder, [self] {
        if (self)
            self->stopRecordingFlow();
    });
    if (const std::optional<platform::WindowId> pill = parts_.pill.panelWindowId(); pill && *pill > 0)
        request.excludedWindowIDs.push_back(*pill);
    QCoro::Task<> starting = parts_.recorder.startRecording(request);
    parts_.pill.present();
    if (showClicks || showKeystrokes)
        parts_.hud.start(showClicks, showKeystrokes, screen, localCropRect);

    try {
        co_await starting;
    } catch (...) {
        if (self)
            self->failStart(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    setPhase(RecordingPhase::recording);
    setStatusIcon(true);
    if (std::exchange(stopPending_, false))
        stopRecordingFlow();
}

void RecordingFlow::failStart(const std::exception_ptr& error) {
    stopPending_ = false;
    parts_.hud.stop();
    parts_.pill.hide();
    setStatusIcon(false);
    setPhase(RecordingPhase::idle);
    stage_.errors().handleCaptureError(error);
}

void RecordingFlow::stopRecordingFlow(std::optional<platform::MediaTime> stoppedAt) {
    switch (phase_) {
    case RecordingPhase::starting:
        // The recording ends where the user stopped, not where its start happens to end.
        if (!std::exchange(stopPending_, true))
            parts_.recorder.endAt(stoppedAt.value_or(platform::steadyClockMicroseconds()));
        return;
    case RecordingPhase::stopping:
        return;
    case RecordingPhase::idle:
        break;
    case RecordingPhase::recording:
        // Nor where a busy machine got round to the command.
        if (stoppedAt)
            parts_.recorder.endAt(*stoppedAt);
        break;
    }
    parts_.hud.stop();
    parts_.pill.hide();
    setStatusIcon(false);
    setPhase(RecordingPhase::stopping);
    runStop();
}

QCoro::Task<> RecordingFlow::runStop() {
    const QPointer<RecordingFlow> self(this);
    RecordingResult result;
    try {
        result = co_await parts_.recorder.stopRecording();
    } catch (...) {
        if (!self)
            co_return;
        parts_.toasts.show(QStringLiteral("Recording Stopped"),
                           CaptureErrorReporter::describe(std::current_exception()),
                           QStringLiteral("video.slash"), true, stoppedToastSeconds);
        setPhase(RecordingPhase::idle);
        co_return;
    }
    if (!self)
        co_return;
    parts_.presenter.presentRecording(result);
    setPhase(RecordingPhase::idle);
}

} // namespace vantorell
