#include "Platform/Audio/PulseAudioCapture.h"

#include "Platform/Audio/SoundTimeline.h"
#include "Platform/FrameStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantorell::platform {

namespace {

// Holds the main loop's lock for a scope; every call into the client library outside its own
// callbacks needs it.
class MainLoopLock {
public:
    explicit MainLoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~MainLoopLock() { pa_threaded_mainloop_unlock(loop_); }
    MainLoopLock(const MainLoopLock&) = delete;
    MainLoopLock& operator=(const MainLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

QString describe(pa_context* context, const char* what) {
    const int error = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(pa_strerror(error)));
}

class PulseAudioRecording final : public AudioRecording {
public:
    // A recording `held` opens its sources paused: the server keeps each one's place in what it
    // renders, and delivers nothing.
    PulseAudioRecording(bool systemAudio, bool microphone, AudioCapture::Handler handler, bool held = false);
    ~PulseAudioRecording() override { stop(); }
    PulseAudioRecording(const PulseAudioRecording&) = delete;
    PulseAudioRecording& operator=(const PulseAudioRecording&) = delete;

    void stop() override;
    bool captures(SampleOutputType type) const override;
    bool waitForSoundUntil(MediaTime moment, std::chrono::milliseconds limit) override;

private:
    struct Source {
        PulseAudioRecording* owner = nullptr;
        pa_stream* stream = nullptr;
        SampleOutputType type = SampleOutputType::audio;
        // When the latest delivered sound was heard, on the capture clock. Guarded by heardLock_.
        MediaTime heardUntil = 0;
        // Where its buffers go on the capture clock; used on the main loop's thread.
        SoundTimeline timeline{AudioCapture::sampleRate};
        // The server's timing as the stream starts is a guess until it has been asked once after
        // the sound began to come: until then the sound waits here.
        bool timingKnown = false;
        bool timingAsked = false;
        std::vector<AudioSampleBuffer> waiting;
    };

    void connectContext();
    // From now on, waiting for the server ends once it has not moved on for the connection
    // limit; with the main loop's lock held.
    void armDeadline();
    // The server moved on (the connection or a source changed state): it is answering, however
    // slowly, and gets the limit again from now. With the main loop's lock held.
    void extendDeadline();
    void disarmDeadline();
    static void deadlinePassed(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                               void* recording);
    // Whether the server went quiet past the limit; with the main loop's lock held.
    void throwIfOverdue(const char* what) const;
    void openSource(Source& source, const char* device, SampleOutputType type, bool held);
    // Lets go of a source that did not open; with the main loop's lock held.
    static void closeSource(Source& source);
    void waitUntilReady(Source& source);
    static void contextChanged(pa_context* context, void* recording);
    static void streamChanged(pa_stream* stream, void* recording);
    static void dataArrived(pa_stream* stream, size_t bytes, void* source);
    static void timingUpdated(pa_stream* stream, int success, void* source);
    // When the sound read next was heard, by the server's account.
    MediaTime heardNext(Source& source) const;
    void hand(Source& source, AudioSampleBuffer buffer, MediaTime heardAt);
    void deliver(Source& source);

    AudioCapture::Handler handler_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* deadline_ = nullptr;
    // Set on the main loop's thread when the deadline passes.
    bool overdue_ = false;
    std::array<Source, 2> sources_;
    std::mutex heardLock_;
    std::condition_variable heard_;
};

PulseAudioRecording::PulseAudioRecording(bool systemAudio, bool microphone, AudioCapture::Handler handler,
                                         bool held)
    : handler_(std::move(handler)) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        throw AudioCaptureError(QStringLiteral("The audio server's client could not be started."));
    try {
        pa_threaded_mainloop_set_name(loop_, "audio-capture");
        connectContext();
        // A source that does not open is left out; only when none does is the start a failure.
        std::optional<AudioCaptureError> failure;
        const std::array<std::pair<bool, const char*>, 2> wanted{std::pair(systemAudio, "@DEFAULT_MONITOR@"),
                                                                 std::pair(microphone, "@DEFAULT_SOURCE@")};
        for (std::size_t index = 0; index < wanted.size(); ++index) {
            if (!wanted[index].first)
                continue;
            try {
                openSource(sources_[index], wanted[index].second,
                           index == 0 ? SampleOutputType::audio : SampleOutputType::microphone, held);
            } catch (const AudioCaptureError& error) {
                MainLoopLock lock(loop_);
                closeSource(sources_[index]);
                failure = error;
            }
        }
        if (failure && !sources_[0].stream && !sources_[1].stream)
            throw *failure;
        MainLoopLock lock(loop_);
        disarmDeadline();
    } catch (...) {
        stop();
        throw;
    }
}

void PulseAudioRecording::connectContext() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vantorell");
    if (!context_)
        throw AudioCaptureError(QStringLiteral("The audio server's client could not be started."));
    pa_context_set_state_callback(context_, &PulseAudioRecording::contextChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw AudioCaptureError(describe(context_, "The audio server could not be reached"));
    if (pa_threaded_mainloop_start(loop_) < 0)
        throw AudioCaptureError(QStringLiteral("The audio server's client could not be started."));
    MainLoopLock lock(loop_);
    armDeadline();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            return;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw AudioCaptureError(describe(context_, "The audio server could not be reached"));
        throwIfOverdue("The audio server could not be reached");
        pa_threaded_mainloop_wait(loop_);
    }
}

pa_usec_t connectionLimitFromNow() {
    const auto limit =
        std::chrono::duration_cast<std::chrono::microseconds>(PulseAudioCapture::connectionLimit);
    return pa_rtclock_now() + pa_usec_t(limit.count());
}

void PulseAudioRecording::armDeadline() {
    deadline_ =
        pa_context_rttime_new(context_, connectionLimitFromNow(), &PulseAudioRecording::deadlinePassed, this);
    if (!deadline_)
        throw AudioCaptureError(describe(context_, "The audio server could not be reached"));
}

void PulseAudioRecording::extendDeadline() {
    // Once the limit has passed the start gives up whatever comes after.
    if (deadline_ && !overdue_)
        pa_context_rttime_restart(context_, deadline_, connectionLimitFromNow());
}

void PulseAudioRecording::disarmDeadline() {
    if (deadline_)
        pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
    deadline_ = nullptr;
}

void PulseAudioRecording::deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                         void* recording) {
    auto* owner = static_cast<PulseAudioRecording*>(recording);
    owner->overdue_ = true;
    pa_threaded_mainloop_signal(owner->loop_, 0);
}

void PulseAudioRecording::throwIfOverdue(const char* what) const {
    // The server took the connection but does not answer: a server that is hung or is no audio
    // server at all. Libpulse itself would wait half a minute.
    if (overdue_)
        throw AudioCaptureError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                                             QString::fromUtf8(pa_strerror(PA_ERR_TIMEOUT))));
}

void PulseAudioRecording::openSource(Source& source, const char* device, SampleOutputType type, bool held) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, std::uint32_t(AudioCapture::sampleRate),
                                std::uint8_t(AudioCapture::channels)};
    MainLoopLock lock(loop_);
    source.owner = this;
    source.type = type;
    source.stream = pa_stream_new(context_, type == SampleOutputType::audio ? "System audio" : "Microphone",
                                  &format, nullptr);
    if (!source.stream)
        throw AudioCaptureError(describe(context_, "The audio source could not be opened"));
    pa_stream_set_state_callback(source.stream, &PulseAudioRecording::streamChanged, this);
    pa_stream_set_read_callback(source.stream, &PulseAudioRecording::dataArrived, &source);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    const int fragment =
        held ? PulseAudioCapture::keptReadyFragmentMilliseconds : PulseAudioCapture::fragmentMilliseconds;
    attributes.fragsize = std::uint32_t(pa_usec_to_bytes(pa_usec_t(fragment) * PA_USEC_PER_MSEC, &format));
    // The buffers' length is also how far ahead of playing it a sink renders what plays, from the
    // moment the stream is there (paused or not) and what the sink had rendered ahead before has
    // played: the sound a new stream misses.
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                   PA_STREAM_INTERPOLATE_TIMING);
    if (held)
        flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(source.stream, device, &attributes, flags) < 0)
        throw AudioCaptureError(describe(context_, "The audio source could not be opened"));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(source.stream);
        if (state == PA_STREAM_READY)
            return;
        if (!PA_STREAM_IS_GOOD(state))
            throw AudioCaptureError(describe(context_, "The audio source could not be opened"));
        throwIfOverdue("The audio source could not be opened");
        pa_threaded_mainloop_wait(loop_);
    }
}

void PulseAudioRecording::closeSource(Source& source) {
    if (!source.stream)
        return;
    pa_stream_set_read_callback(source.stream, nullptr, nullptr);
    pa_stream_set_state_callback(source.stream, nullptr, nullptr);
    pa_stream_disconnect(source.stream);
    pa_stream_unref(source.stream);
    source.stream = nullptr;
}

bool PulseAudioRecording::captures(SampleOutputType type) const {
    for (const Source& source : sources_) {
        if (source.stream && source.type == type)
            return true;
    }
    return false;
}

bool PulseAudioRecording::waitForSoundUntil(MediaTime moment, std::chrono::milliseconds limit) {
    std::unique_lock lock(heardLock_);
    return heard_.wait_for(lock, limit, [this, moment] {
        return std::all_of(sources_.begin(), sources_.end(), [moment](const Source& source) {
            return !source.stream || source.heardUntil >= moment;
        });
    });
}

void PulseAudioRecording::contextChanged(pa_context*, void* recording) {
    auto* owner = static_cast<PulseAudioRecording*>(recording);
    owner->extendDeadline();
    pa_threaded_mainloop_signal(owner->loop_, 0);
}

void PulseAudioRecording::streamChanged(pa_stream*, void* recording) {
    auto* owner = static_cast<PulseAudioRecording*>(recording);
    owner->extendDeadline();
    pa_threaded_mainloop_signal(owner->loop_, 0);
}

void PulseAudioRecording::dataArrived(pa_stream* stream, size_t, void* source) {
    auto* captured = static_cast<Source*>(source);
    if (!captured->owner->handler_) {
        // Held: whatever a paused stream is handed anyway goes.
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0)
            pa_stream_drop(stream);
        return;
    }
    captured->owner->deliver(*captured);
}

void PulseAudioRecording::timingUpdated(pa_stream*, int, void* source) {
    auto* captured = static_cast<Source*>(source);
    if (!captured->stream)
        return;
    captured->timingKnown = true;
    PulseAudioRecording* owner = captured->owner;
    // What came before is placed back from the sound read next, one buffer after another.
    const MediaTime next = owner->heardNext(*captured);
    MediaTime before = 0;
    for (const AudioSampleBuffer& buffer : captured->waiting)
        before += MediaTime(buffer.frameCount()) * 1'000'000 / AudioCapture::sampleRate;
    for (AudioSampleBuffer& buffer : std::exchange(captured->waiting, {})) {
        const MediaTime heardAt = next - before;
        before -= MediaTime(buffer.frameCount()) * 1'000'000 / AudioCapture::sampleRate;
        owner->hand(*captured, std::move(buffer), heardAt);
    }
    owner->deliver(*captured);
}

MediaTime PulseAudioRecording::heardNext(Source& source) const {
    // The sound read next was heard the stream's latency ago; on the monitor of a sink that
    // renders ahead of what it plays, it is played that long from now.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(source.stream, &latency, &negative) < 0)
        latency = 0;
    const MediaTime now = steadyClockMicroseconds();
    return negative ? now + MediaTime(latency) : now - MediaTime(latency);
}

void PulseAudioRecording::hand(Source& source, AudioSampleBuffer buffer, MediaTime heardAt) {
    buffer.presentationTime = source.timeline.place(heardAt, buffer.frameCount());
    const MediaTime duration = MediaTime(buffer.frameCount()) * 1'000'000 / AudioCapture::sampleRate;
    const MediaTime until = *buffer.presentationTime + duration;
    handler_(buffer, source.type);
    {
        std::lock_guard heardLock(heardLock_);
        source.heardUntil = until;
    }
    heard_.notify_all();
}

// Runs on the main loop's thread with its lock held.
void PulseAudioRecording::deliver(Source& source) {
    const void* data = nullptr;
    size_t bytes = 0;
    constexpr auto frameBytes = qsizetype(sizeof(float)) * AudioCapture::channels;
    while (pa_stream_readable_size(source.stream) > 0) {
        if (pa_stream_peek(source.stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (!data) {
            // A hole: the server had nothing there, and the stream moves on past it.
            source.timeline.skip(int(qsizetype(bytes) / frameBytes));
            pa_stream_drop(source.stream);
            continue;
        }
        AudioSampleBuffer buffer;
        buffer.data = QByteArray(static_cast<const char*>(data), qsizetype(bytes));
        buffer.format = AudioSampleFormat::f32;
        buffer.sampleRate = AudioCapture::sampleRate;
        buffer.channels = AudioCapture::channels;
        if (!source.timingKnown) {
            source.waiting.push_back(std::move(buffer));
            pa_stream_drop(source.stream);
            if (!std::exchange(source.timingAsked, true)) {
                pa_operation* asking =
                    pa_stream_update_timing_info(source.stream, &PulseAudioRecording::timingUpdated, &source);
                if (asking)
                    pa_operation_unref(asking);
                else
                    source.timingKnown = true;
            }
            continue;
        }
        const MediaTime heardAt = heardNext(source);
        pa_stream_drop(source.stream);
        hand(source, std::move(buffer), heardAt);
    }
}

void PulseAudioRecording::stop() {
    if (!loop_)
        return;
    {
        MainLoopLock lock(loop_);
        disarmDeadline();
        for (Source& source : sources_)
            closeSource(source);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

} // namespace

QCoro::Task<bool> PulseAudioCapture::requestMicrophoneAccess() {
    co_return true;
}

std::unique_ptr<AudioRecording> PulseAudioCapture::start(bool systemAudio, bool microphone, Handler handler) {
    if (!systemAudio && !microphone)
        return nullptr;
    return std::make_unique<PulseAudioRecording>(systemAudio, microphone, std::move(handler));
}

std::unique_ptr<AudioRecording> PulseAudioCapture::keepSystemAudioReady() {
    // A paused stream on the default sink's monitor asks the sink for its short buffers, as a
    // recording's does, and the sink renders no further ahead than that from then on; paused, it
    // is handed nothing, and a sink with nothing else to play may still suspend.
    return std::make_unique<PulseAudioRecording>(true, false, AudioCapture::Handler{}, true);
}

} // namespace vantorell::platform
