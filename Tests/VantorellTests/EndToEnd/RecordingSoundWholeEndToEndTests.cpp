// The sound of MP4 recordings as a user hears it, from the first moment to the last: the real
// binary under a window manager, a private sound server whose default sink plays a steady tone
// (the player handing it over 20 ms ahead, or as far ahead as the player's own default), and
// recordings of the whole display started with Space in the record selection and stopped with the
// hotkey: the first after launch, and a later one of a second. Every 50 ms of each movie's sound
// from 0.1 s after its start to its end must carry the tone, and no stretch of 2 ms inside it may
// be silent; with the microphone mixed in (a second tone from a source that sings it as it is
// taken, as a microphone hears), every 10 ms must carry both. On a quiet machine and with a busy
// loop on every core. A player that hands its sound over only 20 ms ahead falls silent now and
// then on a loaded machine: the sound really played is recorded beside the app by `parec` from the
// same sink, and where that has holes the app may have as many (and one more: the two are read
// over different stretches).
//
// A sink renders what a player buffered ahead (two seconds, at the player's default) as far ahead
// of playing it as its streams let it, and what it rendered before a connection never reaches
// that connection: the first recording is made once the sink renders no further ahead than the
// tone must be heard from the press, which it does only while something keeps it there from
// before the press. The app is held to that from launch, for its first recording as for later
// ones.
#include "CpuHog.h"
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "SuiteLocks.h"
#include "ToneStrength.h"

#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorell::recording_sound_whole {
namespace {

using testing::end_to_end::waitUntil;
using Buffering = testing::PulseAudioServer::Buffering;

constexpr double kSystemTone = 440.0;
constexpr double kMicrophoneTone = 660.0;
// The tone's amplitude as the player plays it (12000 of 32767), and the level under which the
// sound counts as silent: far below any sample of the tone but its zero crossings.
constexpr float kSilence = 0.02f;
// How soon after the movie's start the tone must be heard, and how much of its end may be cut by
// the stop.
constexpr double kAudibleFrom = 0.1;
constexpr double kEndLeeway = 0.15;
// Holes shorter than this are inaudible; longer ones are the crackle users hear.
constexpr double kLongestHole = 0.002;

struct Case {
    Buffering buffering;
    bool microphone;
    bool busy;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.buffering == Buffering::playerDefault ? "PlayerDefault" : "LowLatency") +
           (info.param.microphone ? "_WithMicrophone" : "_SystemAudio") + (info.param.busy ? "_Busy" : "_Quiet");
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// What a movie's sound holds between kAudibleFrom and its end less kEndLeeway.
struct Heard {
    double length = 0;
    // Windows (from the movie's start, in seconds) where a tone is missing or much weaker than it is
    // across the movie.
    std::vector<double> weakWindows;
    std::vector<testing::SilentRun> holes;
    // When the tone is first heard.
    double firstAudible = -1;

    QString describe() const {
        QStringList weak;
        for (const double at : weakWindows)
            weak << QString::number(at, 'f', 3);
        QStringList gaps;
        for (const testing::SilentRun& hole : holes)
            gaps << QStringLiteral("%1 s at %2").arg(hole.length, 0, 'f', 4).arg(hole.start, 0, 'f', 3);
        return QStringLiteral("%1 s of sound, tone first heard at %2 s; weak windows at [%3]; holes [%4]")
            .arg(length, 0, 'f', 3)
            .arg(firstAudible, 0, 'f', 3)
            .arg(weak.join(QStringLiteral(" ")), gaps.join(QStringLiteral(", ")));
    }
};

// Each tone of `tones` in every `window` seconds of `sound` against its median strength, and the
// holes in it.
Heard listen(const std::vector<float>& sound, const std::vector<double>& tones, double window) {
    Heard heard;
    constexpr int rate = 48000;
    heard.length = double(sound.size()) / rate;
    const double end = heard.length - kEndLeeway;
    const auto length = std::size_t(window * rate);
    std::vector<std::vector<double>> strengths(tones.size());
    for (std::size_t start = 0; start + length <= sound.size(); start += length) {
        const std::vector<float> part(sound.begin() + std::ptrdiff_t(start),
                                      sound.begin() + std::ptrdiff_t(start + length));
        for (std::size_t tone = 0; tone < tones.size(); ++tone)
            strengths[tone].push_back(testing::toneStrength(part, tones[tone], rate));
    }
    std::vector<double> typical;
    for (const std::vector<double>& each : strengths)
        typical.push_back(median(each));
    const std::size_t windows = strengths.empty() ? 0 : strengths.front().size();
    for (std::size_t index = 0; index < windows; ++index) {
        const double at = double(index) * window;
        bool all = true;
        for (std::size_t tone = 0; tone < tones.size(); ++tone)
            all = all && strengths[tone][index] >= 0.5 * typical[tone];
        if (all && heard.firstAudible < 0)
            heard.firstAudible = at;
        if (!all && at >= kAudibleFrom && at + window <= end)
            heard.weakWindows.push_back(at);
    }
    if (tones.size() == 1)
        heard.holes = testing::silentRuns(sound, kAudibleFrom, end, kSilence, kLongestHole, rate);
    return heard;
}

// Every run of silence over the whole movie, and the sound's first moments against the press: on a
// machine of few cores a test beside it takes what the app and the player need. Its quiet cases
// are quiet and its busy one is busy with its own loops alone: it runs with no other test beside it.
VANTORELL_SUITE_LOCK(RecordingSoundWholeEndToEndTest, testing::locks::machine);

class RecordingSoundWholeEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture,
                                        public ::testing::WithParamInterface<Case> {
protected:
    // What the speakers played while the app recorded, as a plain capture of their monitor with a
    // generous buffer takes it.
    void startReference() {
        reference = std::make_unique<QProcess>();
        reference->setProcessEnvironment(environment);
        reference->start(QStringLiteral("parec"),
                         {QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=200"),
                          QStringLiteral("--device=%1.monitor").arg(QLatin1String(testing::PulseAudioServer::speakers))});
        ASSERT_TRUE(reference->waitForStarted(-1));
    }
    // The holes in what the reference took, leaving out its first moments.
    std::vector<testing::SilentRun> referenceHoles() {
        reference->terminate();
        reference->waitForFinished(-1);
        const QByteArray bytes = reference->readAllStandardOutput();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        reference.reset();
        return testing::silentRuns(samples, 0.3, double(samples.size()) / 48000 - 0.1, kSilence, kLongestHole);
    }

    // Records the whole display for about `seconds`: the record hotkey, Space once the selection
    // holds the keyboard, the hotkey again. The new movie's path, or empty.
    QString record(double seconds) {
        const QStringList before = files(saveFolder(), QStringLiteral("*.mp4"));
        if (!pressHotkeyForOverlay("0")) {
            ADD_FAILURE() << "the record selection did not open";
            return {};
        }
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        QElapsedTimer clock;
        clock.start();
        if (!waitUntil([&] { return recordingPillShown(); })) {
            ADD_FAILURE() << "no pill: the recording did not start";
            return {};
        }
        while (double(clock.elapsed()) / 1000.0 < seconds)
            QThread::msleep(10);
        pressHotkey("0");
        EXPECT_TRUE(waitUntil([&] { return cardShown(); }, 60000)) << "no card for the recording";
        const QString file = newFile(QStringLiteral("*.mp4"), before);
        EXPECT_FALSE(file.isEmpty()) << "no new movie in the save folder";
        return file;
    }

    std::unique_ptr<QProcess> reference;
};

TEST_P(RecordingSoundWholeEndToEndTest, TheToneIsHeardFromTheStartToTheEndWithoutAHole) {
    const Case test = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSoundServer());
    ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), kSystemTone, 600,
                            test.buffering));
    if (test.microphone) {
        ASSERT_TRUE(sound->sing(kMicrophoneTone));
    }
    ASSERT_NO_FATAL_FAILURE(writeSettings({{QStringLiteral("vantorell.recordingFormat"), QStringLiteral("mp4")},
                                           {QStringLiteral("vantorell.recordSystemAudio"), true},
                                           {QStringLiteral("vantorell.recordMicrophone"), test.microphone},
                                           {QStringLiteral("vantorell.recordClickHighlights"), false},
                                           {QStringLiteral("vantorell.recordKeystrokeHUD"), false}}));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    std::unique_ptr<testing::CpuHog> hog;
    if (test.busy) {
        hog = std::make_unique<testing::CpuHog>(environment);
        ASSERT_TRUE(hog->isRunning());
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    // What the speakers play at the first press was rendered kAudibleFrom before it at the most.
    const auto kAheadAtMost = qint64(kAudibleFrom * 1e6);
    std::optional<testing::PulseAudioServer::Lead> lead;
    EXPECT_TRUE(waitUntil([&] {
        lead = sound->lead(QString::fromLatin1(testing::PulseAudioServer::speakers));
        return lead && lead->configured <= kAheadAtMost && lead->rendered <= kAheadAtMost;
    })) << "after launch the speakers still render "
        << (lead ? lead->rendered : -1) << " us ahead of playing (configured "
        << (lead ? lead->configured : -1)
        << " us): what they play at a first press never reaches a connection made for it";

    const std::vector<double> tones =
        test.microphone ? std::vector<double>{kSystemTone, kMicrophoneTone} : std::vector<double>{kSystemTone};
    // With one tone its holes are found sample by sample; in a mix, a hole in one source shows
    // as that tone weakening in a short window.
    const double window = test.microphone ? 0.01 : 0.05;
    struct Round {
        const char* name;
        double seconds;
    };
    for (const Round round : {Round{"first after launch", 4.0}, Round{"a later one of a second", 1.0}}) {
        SCOPED_TRACE(round.name);
        ASSERT_NO_FATAL_FAILURE(startReference());
        const QString file = record(round.seconds);
        const std::vector<testing::SilentRun> played = referenceHoles();
        ASSERT_FALSE(file.isEmpty());
        QJsonObject probed;
        ASSERT_TRUE(waitUntil([&] { return !(probed = testing::probeMedia(file)).isEmpty(); }))
            << "ffprobe cannot read " << file.toStdString();
        ASSERT_FALSE(testing::probedStream(probed, QStringLiteral("audio")).isEmpty()) << "the movie has no sound";
        const std::vector<float> sound = testing::playedSound(file);
        ASSERT_GT(sound.size(), std::size_t(48000 * (round.seconds / 2))) << "the sound is much shorter than the movie";
        const Heard heard = listen(sound, tones, window);
        RecordProperty(round.name, QStringLiteral("%1; %2 holes in what was played")
                                       .arg(heard.describe())
                                       .arg(played.size())
                                       .toStdString());
        EXPECT_GE(heard.firstAudible, 0.0) << "the tone is never heard: " << heard.describe().toStdString();
        EXPECT_LE(heard.firstAudible, kAudibleFrom) << heard.describe().toStdString();
        if (played.empty()) {
            EXPECT_TRUE(heard.weakWindows.empty()) << heard.describe().toStdString();
            EXPECT_TRUE(heard.holes.empty()) << heard.describe().toStdString();
        } else {
            EXPECT_LE(heard.holes.size(), played.size() + 1) << heard.describe().toStdString();
        }
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingSoundWholeEndToEndTest,
                         ::testing::Values(Case{Buffering::playerDefault, false, false},
                                           Case{Buffering::lowLatency, false, false},
                                           Case{Buffering::playerDefault, false, true},
                                           Case{Buffering::playerDefault, true, false}),
                         nameOf);

} // namespace
} // namespace vantorell::recording_sound_whole
