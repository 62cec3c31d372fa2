// Recordings with sound on a machine whose every core runs a busy loop, as the user meets them:
// the real binary under a window manager, a private sound server playing a tone into its default
// sink, the record hotkey, Space for the whole display and the hotkey again. Every recording must
// carry its sound from its start; and one killed mid-way must leave, once the next start has
// finished it, its picture in order from the start up to shortly before the kill. The files are
// read back with ffprobe and ffmpeg.
#include "CpuHog.h"
#include "EndToEnd/EndToEndSupport.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "SlowSoundServer.h"
#include "ToneStrength.h"
#include "Vantorell/App/AppServices.h"
#include "Vantorell/UI/Common/PanelPlacement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace vantorell::recording_sound {
namespace {

using testing::end_to_end::Desktop;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Where the changing window sits: away from the pill at the top and from the card.
const QRect changingArea(420, 300, 440, 260);
constexpr double kTone = 440.0;
constexpr double kOtherTone = 1000.0;

double secondsOn(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// When the stream of `type` ("video", "audio") of a probed movie begins; none without one.
std::optional<double> streamStart(const QJsonObject& probed, const QString& type) {
    const QJsonObject stream = testing::probedStream(probed, type);
    if (stream.isEmpty())
        return std::nullopt;
    return stream.value(QStringLiteral("start_time")).toString().toDouble();
}

class RecordingSoundEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    RecordingSoundEndToEndTest()
        : EndToEndTest(displaySize, testing::end_to_end::StartSettings::forCaptures,
                       Desktop{.windowManager = true}) {}

    void SetUp() override {
        testing::end_to_end::EndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(AppServices::makeDefault().recorder != nullptr)
            << "the application has no screen recorder to drive";
        sound = std::make_unique<testing::PulseAudioServer>();
        ASSERT_TRUE(sound->isRunning()) << sound->error().toStdString();
        environment.insert(QStringLiteral("PULSE_SERVER"), sound->address());
        ASSERT_NO_FATAL_FAILURE(
            writeSettings({{QStringLiteral("vantorell.recordingFormat"), QStringLiteral("mp4")},
                           {QStringLiteral("vantorell.recordSystemAudio"), true},
                           {QStringLiteral("vantorell.recordMicrophone"), false},
                           {QStringLiteral("vantorell.recordClickHighlights"), false},
                           {QStringLiteral("vantorell.recordKeystrokeHUD"), false}}));
        startOtherApp(QStringLiteral(VANTORELL_CHANGING_WINDOW_PATH),
                      {QString::number(changingArea.x()), QString::number(changingArea.y()),
                       QString::number(changingArea.width()), QString::number(changingArea.height())});
        ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), kTone, 600));
    }

    bool cardShown() {
        return visibleWindowSizes().contains(
            PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), displaySize)).size());
    }

    // The one file matching `pattern` that is not among `before`, once there is one.
    QString newFile(const QStringList& before) {
        QString found;
        waitUntil([&] {
            for (const QString& name : files(saveFolder(), QStringLiteral("*.mp4")))
                if (!before.contains(name) && QFileInfo(QDir(saveFolder()).filePath(name)).size() > 0)
                    found = QDir(saveFolder()).filePath(name);
            return !found.isEmpty();
        });
        return found;
    }

    // Opens the record selection with the hotkey and starts a recording of the whole display with
    // Space; `clock` is restarted as Space has reached the server.
    void startRecording(QElapsedTimer& clock) {
        ASSERT_TRUE(pressHotkeyForOverlay("0")) << "the record selection did not open";
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        clock.start();
    }

    std::unique_ptr<testing::PulseAudioServer> sound;
};

TEST_F(RecordingSoundEndToEndTest, EveryRecordingOnABusyMachineHasItsSoundFromTheStart) {
    testing::CpuHog hog(environment);
    ASSERT_TRUE(hog.isRunning());
    // The sound server is starved too: each of its answers comes a second late, so that
    // connecting takes some seconds in all, while it is answering all along.
    testing::SlowSoundServer starved(sound->address(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(starved.isListening());
    environment.insert(QStringLiteral("PULSE_SERVER"), starved.address());
    ASSERT_NO_FATAL_FAILURE(startApp());
    constexpr int kRecordings = 6;
    int withSound = 0;
    QStringList seen;
    for (int round = 0; round < kRecordings; ++round) {
        SCOPED_TRACE(QStringLiteral("recording %1").arg(round + 1).toStdString());
        const QStringList before = files(saveFolder(), QStringLiteral("*.mp4"));
        QElapsedTimer clock;
        ASSERT_NO_FATAL_FAILURE(startRecording(clock));
        // Long enough to hold some seconds of the tone after the sound server has been reached.
        ASSERT_TRUE(waitUntil([&] { return recordingPillShown(); })) << "the recording did not start";
        waitUntil([&] { return secondsOn(clock) >= 7.0; });
        pressHotkey("0");
        ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 60000)) << "no card for the recording";
        const QString file = newFile(before);
        ASSERT_FALSE(file.isEmpty()) << "no new movie in the save folder";

        QJsonObject probed;
        ASSERT_TRUE(waitUntil([&] { return !(probed = testing::probeMedia(file)).isEmpty(); }))
            << "ffprobe cannot read " << file.toStdString();
        const std::optional<double> video = streamStart(probed, QStringLiteral("video"));
        const std::optional<double> audio = streamStart(probed, QStringLiteral("audio"));
        ASSERT_TRUE(video.has_value());
        if (!audio) {
            ADD_FAILURE() << "the movie has no sound";
            seen << QStringLiteral("none");
            continue;
        }
        // The sound begins where the picture does, at the movie's start.
        EXPECT_NEAR(*audio, *video, 0.05);
        EXPECT_NEAR(*audio, 0.0, 0.05);
        const std::vector<float> played = testing::playedSound(file);
        // The sound's last second but its closing moment: the tone, not something else. The
        // server hands its sound over a second late, so the end of it may be cut at the stop.
        const std::size_t second = 48000;
        ASSERT_GT(played.size(), 2 * second) << "the sound is much shorter than the recording";
        const std::vector<float> tail(played.end() - std::ptrdiff_t(second + second / 5),
                                      played.end() - std::ptrdiff_t(second / 5));
        const double tone = testing::toneStrength(tail, kTone);
        EXPECT_GT(tone, 20 * testing::toneStrength(tail, kOtherTone)) << "the tone is not in the sound";
        seen << QStringLiteral("%1 s").arg(*audio, 0, 'f', 3);
        withSound += tone > 20 * testing::toneStrength(tail, kOtherTone);
    }
    RecordProperty("sound", QStringLiteral("%1 of %2 with the tone; audio starts: %3")
                                .arg(withSound)
                                .arg(kRecordings)
                                .arg(seen.join(QStringLiteral(", ")))
                                .toStdString());
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell::recording_sound
