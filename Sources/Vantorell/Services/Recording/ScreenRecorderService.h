#pragma once

#include "Platform/Audio/AudioCapture.h"
#include "Platform/DisplayServer.h"
#include "Platform/FrameStream.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace vantorell {

namespace platform {
class MovieWriter;
}

class AppPreferences;
class SoundStandby;

// Records one display, whole or an area of it, into an MP4 file (H.264, the system's audio and
// the microphone) or into a silent animated GIF. One recording at a time; the frames come from
// the display server's frame stream, the audio from the audio capture.
class ScreenRecorderService final : public ScreenRecorder {
    Q_OBJECT
public:
    // A request without a save folder records into `preferences`' folder. Null pieces mean the
    // shared display server and the session's audio capture, which the platform loader makes on
    // first use.
    explicit ScreenRecorderService(AppPreferences& preferences,
                                   platform::DisplayServer* displayServer = nullptr,
                                   platform::AudioCapture* audioCapture = nullptr, QObject* parent = nullptr);
    ~ScreenRecorderService() override;

    bool isRecording() const override { return isRecording_; }
    RecordingOutputFormat activeFormat() const override { return activeFormat_; }
    double elapsedSeconds() const override { return elapsedSeconds_; }
    bool activeSystemAudio() const override { return activeSystemAudio_; }
    bool activeMicrophone() const override { return activeMicrophone_; }

    // Keeps the sound server ready for the system's audio when recordings are to have it (see
    // AudioCapture::keepSystemAudioReady): the sound of a first recording's first moments was
    // rendered by the server a second or two before, and reaches only a connection that kept it
    // ready from before then.
    void prepareAtLaunch() override;
    // Opens the media module off the GUI thread, so that the first MP4 need not wait for it, and
    // connects to the sound server for the sound it is to have.
    void prepareToRecord() override;
    void cancelPreparation() override;
    QCoro::Task<> startRecording(StartRequest request) override;
    void endAt(platform::MediaTime moment) override;
    QCoro::Task<RecordingResult> stopRecording() override;
    QCoro::Task<> finishRecording() override;

    static constexpr int mp4FramesPerSecond = 60;
    static constexpr int gifFramesPerSecond = 12;
    static constexpr std::size_t mp4QueueDepth = 6;
    static constexpr std::size_t gifQueueDepth = 4;

private:
    struct Recording;
    struct SoundReadiness;

    platform::DisplayServer& displayServer() const;
    platform::AudioCapture& audioCapture() const;
    QCoro::Task<bool> microphoneAllowed(const StartRequest& request);
    struct Area;
    Area recordingArea(const StartRequest& request, QScreen* screen);
    // The frames of `area` as `format` takes them: their size, rate and queue.
    static platform::FrameStreamConfiguration frameStreamFor(const Area& area, RecordingOutputFormat format);
    // Makes the frame stream into the recording's frame route and starts it; its frames wait there
    // until the sink is open.
    QCoro::Task<> startFrames(Recording& recording);
    // Probes the save folder and opens the recording's sink (for an MP4 the media module first),
    // off the GUI thread; they touch no Qt object and no shared connection.
    static QCoro::Task<bool> openSink(Recording& recording, const Area& area, bool withAudio,
                                      platform::MediaTime startedAt);
    static std::shared_ptr<platform::MovieWriter>
    openMP4Writer(const QString& folder, const platform::FrameStreamConfiguration& frames, bool withAudio);
    QCoro::Task<> joinAudio(Recording& recording, bool systemAudio, bool microphone);
    // The sound's connection made ahead when it takes these sources, or a new one.
    std::shared_ptr<SoundStandby> standbyFor(bool systemAudio, bool microphone);
    bool microphoneAuthorizedWithoutAsking() const;
    // Whether the connection of a recording that ended is kept for the next one.
    bool keepsForNext(const SoundStandby& sound) const;
    void closeStandby();
    // Keeps the sound server ready while the preferences ask for MP4s with the system's audio,
    // and lets it go when they no longer do.
    void keepSoundReady();
    void openModuleInBackground();
    void updateElapsed();

    AppPreferences& preferences_;
    platform::DisplayServer* displayServer_;
    // The system's own capture is made on first use, from the media module.
    mutable platform::AudioCapture* audioCapture_;
    mutable std::shared_ptr<platform::AudioCapture> ownAudioCapture_;
    // The sound server's connection for the next recording, made as its selection opened or kept
    // from the last one; let go when no recording has taken it for a while.
    std::shared_ptr<SoundStandby> standby_;
    QTimer standbyIdle_;
    // Keeps the sound server ready for the system's audio, made off the GUI thread.
    std::shared_ptr<SoundReadiness> soundReadiness_;

    bool isRecording_ = false;
    double elapsedSeconds_ = 0.0;
    RecordingOutputFormat activeFormat_ = RecordingOutputFormat::mp4;
    bool activeSystemAudio_ = false;
    bool activeMicrophone_ = false;
    // A start is under way: a second one is refused until it has ended.
    bool starting_ = false;
    std::unique_ptr<Recording> recording_;
    // When the running recording started, on the capture clock.
    std::optional<platform::MediaTime> startedAt_;
    // When the user stopped it, if that came during the start.
    std::optional<platform::MediaTime> endedAt_;
    // The recording a start under way is making, once it has one.
    Recording* startingRecording_ = nullptr;
    bool moduleRequested_ = false;
    // The running recording's writing failed and the flow was told.
    bool failureReported_ = false;
    QTimer timer_;
    // Prepares and starts the frame streams, one at a time: a thread of their own, made when the
    // selection opens, so that the first grab waits neither for the shared pool's other work (the
    // raster engine's fills, captures, encodings) nor for a thread to be made, which waits while
    // the media module loads.
    QThreadPool frameStarter_;
};

} // namespace vantorell
