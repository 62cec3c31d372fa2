#include "Platform/Audio/PulseAudioCapture.h"

#include "Media/MediaTestFiles.h"
#include "Platform/FrameStream.h"
#include "PulseAudioServer.h"
#include "ScopedVariable.h"
#include "SilentSoundServer.h"
#include "SlowSoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace vantorell::platform {
namespace {

using vantorell::testing::PulseAudioServer;

// The mono samples each source delivered, with the first buffer's time stamp.
class AudioLog {
public:
    AudioCapture::Handler handler() {
        return [this](const AudioSampleBuffer& buffer, SampleOutputType type) {
            std::lock_guard lock(mutex_);
            Source& source = type == SampleOutputType::audio ? system_ : microphone_;
            EXPECT_EQ(buffer.format, AudioSampleFormat::f32);
            EXPECT_EQ(buffer.sampleRate, 48000);
            EXPECT_EQ(buffer.channels, 2);
            if (!source.firstTime)
                source.firstTime = buffer.presentationTime;
            const auto* samples = reinterpret_cast<const float*>(buffer.data.constData());
            for (int i = 0; i < buffer.frameCount(); ++i)
                source.samples.push_back((samples[2 * i] + samples[2 * i + 1]) / 2.0f);
            arrived_.notify_all();
        };
    }

    // From the system's audio, and from the microphone when it is recorded.
    bool waitForSamples(std::size_t count, bool microphone = true) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
            return system_.samples.size() >= count && (!microphone || microphone_.samples.size() >= count);
        });
    }

    struct Source {
        std::vector<float> samples;
        std::optional<MediaTime> firstTime;
    };
    Source system() {
        std::lock_guard lock(mutex_);
        return system_;
    }
    Source microphone() {
        std::lock_guard lock(mutex_);
        return microphone_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    Source system_;
    Source microphone_;
};

TEST(PulseAudioCaptureTest, RecordsTheDefaultSinksMonitorAndTheDefaultSourceApart) {
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    vantorell::testing::ScopedPulseServer scoped(server);
    ASSERT_TRUE(server.play(QLatin1String(PulseAudioServer::speakers), 440, 3.0));
    ASSERT_TRUE(server.play(QLatin1String(PulseAudioServer::microphone), 1000, 3.0));

    PulseAudioCapture capture;
    EXPECT_EQ(capture.microphoneAuthorization(), MicrophoneAuthorization::authorized);
    AudioLog log;
    const MediaTime before = steadyClockMicroseconds();
    auto recording = capture.start(true, true, log.handler());
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->captures(SampleOutputType::audio));
    EXPECT_TRUE(recording->captures(SampleOutputType::microphone));
    ASSERT_TRUE(log.waitForSamples(48000));
    recording->stop();
    const MediaTime after = steadyClockMicroseconds();

    const AudioLog::Source system = log.system();
    const AudioLog::Source microphone = log.microphone();
    for (const AudioLog::Source* source : {&system, &microphone}) {
        ASSERT_TRUE(source->firstTime);
        // Stamped on the frames' clock: within the recording, less the server's buffering.
        EXPECT_GT(*source->firstTime, before - 1'000'000);
        EXPECT_LT(*source->firstTime, after);
    }
    const auto tail = [](const std::vector<float>& samples) {
        return std::vector<float>(samples.end() - 24000, samples.end());
    };
    EXPECT_GT(testing::toneStrength(tail(system.samples), 440),
              20 * testing::toneStrength(tail(system.samples), 1000));
    EXPECT_GT(testing::toneStrength(tail(microphone.samples), 1000),
              20 * testing::toneStrength(tail(microphone.samples), 440));
}

// How far ahead of playing it the speakers render, once `holds` is true of it, or the last
// account when it never is within half a minute.
std::optional<PulseAudioServer::Lead>
waitForLead(const PulseAudioServer& server, const std::function<bool(const PulseAudioServer::Lead&)>& holds) {
    QElapsedTimer clock;
    clock.start();
    std::optional<PulseAudioServer::Lead> lead;
    while (clock.elapsed() < 30000) {
        lead = server.lead(QLatin1String(PulseAudioServer::speakers));
        if (lead && holds(*lead))
            break;
        QThread::msleep(20);
    }
    return lead;
}

// A player buffering as far ahead as its default (two seconds) has the sink render that far
// ahead: a connection made then gets its first sound only once what was rendered before it has
// played. Kept ready, the sink renders no further ahead than a recording's buffers, and a
// recording connected later has its sound from its start; let go, the sink goes back to its pace.
TEST(PulseAudioCaptureTest, KeptReadyALaterRecordingHasTheSoundFromItsStart) {
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    vantorell::testing::ScopedPulseServer scoped(server);
    ASSERT_TRUE(server.play(QLatin1String(PulseAudioServer::speakers), 440, 600.0,
                            PulseAudioServer::Buffering::playerDefault));
    constexpr qint64 kShortLead = 100'000;
    const auto isShort = [](const PulseAudioServer::Lead& lead) {
        return lead.configured <= kShortLead && lead.rendered <= kShortLead;
    };
    // The player's own pace first, so that the sink has rendered ahead of it.
    std::optional<PulseAudioServer::Lead> lead =
        waitForLead(server, [](const PulseAudioServer::Lead& lead) { return lead.configured > kShortLead; });
    ASSERT_TRUE(lead && lead->configured > kShortLead);

    PulseAudioCapture capture;
    std::unique_ptr<AudioRecording> ready = capture.keepSystemAudioReady();
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->captures(SampleOutputType::audio));
    EXPECT_FALSE(ready->captures(SampleOutputType::microphone));
    lead = waitForLead(server, isShort);
    ASSERT_TRUE(lead && isShort(*lead))
        << "kept ready, the speakers still render " << (lead ? lead->rendered : -1)
        << " us ahead (configured " << (lead ? lead->configured : -1) << " us)";

    AudioLog log;
    auto recording = capture.start(true, false, log.handler());
    // The stream is there: the sound from now on was rendered after it, but for the sink's lead.
    const MediaTime connected = steadyClockMicroseconds();
    ASSERT_TRUE(recording);
    ASSERT_TRUE(log.waitForSamples(24000, false));
    recording->stop();
    const AudioLog::Source system = log.system();
    ASSERT_TRUE(system.firstTime);
    EXPECT_LE(*system.firstTime, connected + kShortLead)
        << "the first sound is from " << (*system.firstTime - connected) << " us after the connection";
    EXPECT_GT(testing::toneStrength(system.samples, 440), 20 * testing::toneStrength(system.samples, 1000));

    ready.reset();
    lead =
        waitForLead(server, [](const PulseAudioServer::Lead& lead) { return lead.configured > kShortLead; });
    EXPECT_TRUE(lead && lead->configured > kShortLead) << "the sink is still held to short buffers";
}

TEST(PulseAudioCaptureTest, FailsClearlyWithoutAnAudioServer) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/vantorell-test/native");
    PulseAudioCapture capture;
    try {
        capture.start(true, false, [](const AudioSampleBuffer&, SampleOutputType) {});
        ADD_FAILURE() << "started without a server";
    } catch (const AudioCaptureError& error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("The audio server could not be reached")))
            << error.description().toStdString();
    }
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(capture.start(false, false, {}), nullptr);
}

TEST(PulseAudioCaptureTest, GivesUpOnAServerThatTakesTheConnectionButNeverAnswers) {
    vantorell::testing::SilentSoundServer silent;
    ASSERT_TRUE(silent.isListening());
    const vantorell::testing::ScopedVariable pointed("PULSE_SERVER", QFile::encodeName(silent.address()));
    PulseAudioCapture capture;
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(capture.start(true, true, [](const AudioSampleBuffer&, SampleOutputType) {}),
                 AudioCaptureError);
    EXPECT_GT(silent.accepted(), 0);
    // The limit's order, not a measure of speed: left to itself the client waits half a minute.
    EXPECT_LT(waited.elapsed(), 10000);
}

TEST(PulseAudioCaptureTest, WaitsForAServerThatAnswersEachStepSlowly) {
    PulseAudioServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ASSERT_TRUE(server.play(QLatin1String(PulseAudioServer::speakers), 440, 60.0));
    ASSERT_TRUE(server.play(QLatin1String(PulseAudioServer::microphone), 1000, 60.0));
    // Each answer comes most of the connection limit late, as from a server starved on a busy
    // machine: the steps of the connection and of both sources take several limits together.
    const auto delay = PulseAudioCapture::connectionLimit * 3 / 5;
    vantorell::testing::SlowSoundServer slow(server.address(), delay);
    ASSERT_TRUE(slow.isListening());
    const vantorell::testing::ScopedVariable pointed("PULSE_SERVER", QFile::encodeName(slow.address()));

    PulseAudioCapture capture;
    AudioLog log;
    std::unique_ptr<AudioRecording> recording;
    try {
        recording = capture.start(true, true, log.handler());
    } catch (const AudioCaptureError& error) {
        FAIL() << "gave up on a server that was answering: " << error.description().toStdString();
    }
    ASSERT_TRUE(recording);
    EXPECT_GT(slow.accepted(), 0);
    EXPECT_TRUE(recording->captures(SampleOutputType::audio));
    EXPECT_TRUE(recording->captures(SampleOutputType::microphone));
    ASSERT_TRUE(log.waitForSamples(24000));
    recording->stop();
    const std::vector<float> system = log.system().samples;
    const std::vector<float> tail(system.end() - 12000, system.end());
    EXPECT_GT(testing::toneStrength(tail, 440), 20 * testing::toneStrength(tail, 1000));
}

} // namespace
} // namespace vantorell::platform
