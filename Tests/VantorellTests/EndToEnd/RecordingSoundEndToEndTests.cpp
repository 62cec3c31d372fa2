// Recordings with sound on a machine whose every core runs a busy loop, as the user meets them:
// the real binary under a window manager, a private sound server playing a tone into its default
// sink, the record hotkey, Space for the whole display and the hotkey again. Every recording must
// carry its sound from its start; and one killed mid-way must leave, once the next start has
// finished it, its picture in order from the start up to shortly before the kill. The files are
// read back with ffprobe and ffmpeg.
#include "CpuHog.h"
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "SlowSoundServer.h"
#include "SmallFileSystem.h"
#include "SuiteLocks.h"
#include "ToneStrength.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantorell::recording_sound {
namespace {

using testing::end_to_end::RecordingFormat;
using testing::end_to_end::waitUntil;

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

QString describeTimes(const std::vector<double>& times) {
    QStringList shown;
    for (const double time : times)
        shown << QString::number(time, 'f', 3);
    return shown.join(QStringLiteral(" "));
}

// A busy loop on every core, kept from the other tests that load the cores or time the app.
VANTORELL_SUITE_LOCK(RecordingSoundEndToEndTest, testing::locks::cores);

class RecordingSoundEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture {
protected:
    void SetUp() override {
        RecordingEndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        ASSERT_NO_FATAL_FAILURE(chooseRecording(RecordingFormat::mp4WithSound));
        ASSERT_NO_FATAL_FAILURE(startChangingWindow());
        ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), kTone, 600));
    }

    // Opens the record selection with the hotkey and starts a recording of the whole display with
    // Space; `clock` is restarted as Space has reached the server.
    void startRecording(QElapsedTimer& clock) {
        ASSERT_TRUE(pressHotkeyForOverlay("0")) << "the record selection did not open";
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        clock.start();
    }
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
        const QString file = newFile(QStringLiteral("*.mp4"), before);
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

VANTORELL_SUITE_LOCK(KilledRecordingEndToEndTest, testing::locks::cores);

// How much further behind the screen the file may fall between its last read before the kill and
// the kill itself: the load beside the test comes and goes.
constexpr double kPaceSlack = 0.5;

qint64 realtimeNanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// How far behind the screen the growing movie at `path` was when it last took a fragment: the
// moment of that write (its modification time, in seconds after `startedAt`, nanoseconds of the
// system clock) less how long its picture then ran, read from a copy of it at `copy` taken between
// two writes. None when ffprobe cannot read it yet, or it took a write while being copied.
std::optional<double> fileBehindScreen(const QString& path, qint64 startedAt, const QString& copy) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    struct stat after {};
    QFile::remove(copy);
    if (::stat(name.constData(), &before) != 0 || !QFile::copy(path, copy) ||
        ::stat(name.constData(), &after) != 0 ||
        realtimeNanoseconds(after.st_mtim) != realtimeNanoseconds(before.st_mtim))
        return std::nullopt;
    std::vector<double> times = testing::videoStreamTimes(copy, QStringLiteral("packet=pts_time"));
    std::erase_if(times, [](double time) { return std::isnan(time); });
    if (times.size() < 2)
        return std::nullopt;
    const auto [first, last] = std::minmax_element(times.begin(), times.end());
    const double writtenAt = double(realtimeNanoseconds(before.st_mtim) - startedAt) / 1e9;
    return writtenAt - (*last - *first);
}

// What the next start makes of a recording killed 8 s in, on a machine with a busy loop per core:
// a plain movie copied from it, or, when the disk has no room left for a copy, the fragmented movie
// as it was written, under the claimed name. Either way the picture runs in order from the start
// up to about a second before the kill, and the sound is kept.
class KilledRecordingEndToEndTest : public RecordingSoundEndToEndTest,
                                    public ::testing::WithParamInterface<bool> {
protected:
    bool diskFullAtTheNextStart() const { return GetParam(); }
};

TEST_P(KilledRecordingEndToEndTest, KeepsItsPictureInOrderUpToShortlyBeforeTheKill) {
    testing::SmallFileSystem disk(64 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString folder = disk.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(writeSettings({{QStringLiteral("vantorell.saveFolderPath"), folder}}));
    testing::CpuHog hog(environment);
    ASSERT_TRUE(hog.isRunning());
    ASSERT_NO_FATAL_FAILURE(startApp());
    QElapsedTimer clock;
    ASSERT_NO_FATAL_FAILURE(startRecording(clock));
    QString claimed;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList names = files(folder, QStringLiteral("*.mp4"));
            if (names.size() == 1)
                claimed = QDir(folder).filePath(names.front());
            return !claimed.isEmpty();
        },
        60000))
        << "the recording never began its file";
    const QString partial = QFileInfo(claimed).absolutePath() + QStringLiteral("/.") +
                            QFileInfo(claimed).completeBaseName() + QStringLiteral("-recording.mp4");
    // The machine's pace just before the kill, from the file itself: how far behind the screen it
    // was when it last took a fragment, as the app's start, its capture and its encoder lag on this
    // machine at this moment.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 startedAt = realtimeNanoseconds(now) - clock.nsecsElapsed();
    const QTemporaryDir copies;
    std::optional<double> behind;
    waitUntil([&] {
        if (secondsOn(clock) >= 5.0) {
            if (const std::optional<double> read =
                    fileBehindScreen(partial, startedAt, copies.filePath(QStringLiteral("read.mp4"))))
                behind = read;
        }
        return secondsOn(clock) >= 8.0;
    });
    ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    const double killedAt = secondsOn(clock);
    ASSERT_TRUE(app.waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(partial)) << "the killed recording left nothing";
    if (diskFullAtTheNextStart()) {
        ASSERT_TRUE(disk.leaveFree(16 * 1024));
    }

    // As if the kill had been a while ago: a younger movie may still be starting.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(partial).constData(), times, 0), 0);
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(partial) && QFileInfo(claimed).size() > 0; }))
        << "the next start did not finish the recording";

    const std::vector<double> shown = testing::videoStreamTimes(claimed, QStringLiteral("frame=pts_time"));
    RecordProperty("frames",
                   QStringLiteral("%1 frames, killed at %2 s, the file %3 s behind before: %4")
                       .arg(shown.size())
                       .arg(killedAt, 0, 'f', 3)
                       .arg(behind ? QString::number(*behind, 'f', 3) : QStringLiteral("never read"))
                       .arg(describeTimes(shown))
                       .toStdString());
    ASSERT_GE(shown.size(), 2u) << "the finished movie holds no picture";
    EXPECT_NEAR(shown.front(), 0.0, 0.1) << "the picture does not start at the movie's start";
    for (std::size_t index = 1; index < shown.size(); ++index)
        ASSERT_GT(shown[index], shown[index - 1])
            << "frames out of order: " << describeTimes(shown).toStdString();
    // What was on screen up to shortly before the kill is kept: the file runs as far behind the
    // screen as the machine's pace puts it (a second at most on a machine this loaded alone; the
    // recording began at Space, a moment before the clock started), and the kill loses the
    // fragment still in memory and the one being written, a second of the movie. Where the file ran
    // further behind just before the kill (the machine busier still), that is what is expected.
    const double allowed = 1.0 + std::max(1.0, behind.value_or(0.0) + kPaceSlack);
    EXPECT_GT(shown.back(), killedAt - allowed)
        << "the picture ends " << killedAt - shown.back() << " s before the kill; the file ran "
        << (behind ? QString::number(*behind, 'f', 3).toStdString() : std::string("?"))
        << " s behind the screen before it";
    EXPECT_TRUE(streamStart(testing::probeMedia(claimed), QStringLiteral("audio")).has_value())
        << "the sound was lost";
}

INSTANTIATE_TEST_SUITE_P(RecordingSound, KilledRecordingEndToEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NoRoomForACopy") : std::string("ACopy");
                         });

} // namespace
} // namespace vantorell::recording_sound
