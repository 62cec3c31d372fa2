// Screen recording as the user meets it: the real binary on a private X server, another program
// changing its window all the time, the record hotkey, Space for the whole display and the hotkey
// again, driven by XTest through xdotool. The files it leaves are read back with ffprobe and
// ffmpeg, and quitting by signal mid-recording must still leave a complete file.
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "Vantorell/UI/Common/PanelPlacement.h"

#include "PulseAudioServer.h"
#include "SuiteLocks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vantorell {
namespace {

using testing::probedStream;
using testing::probeMedia;
using testing::end_to_end::changingArea;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

double duration(const QJsonObject& probed) {
    return probed.value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

// One decoded frame of the video, `seconds` in.
QImage frameAt(const QString& video, double seconds, const QString& scratch) {
    const QString png = QDir(scratch).filePath(QStringLiteral("frame.png"));
    QFile::remove(png);
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                       QString::number(seconds), QStringLiteral("-i"), video, QStringLiteral("-frames:v"),
                       QStringLiteral("1"), png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

double secondsOn(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// The pixels of `picture` whiter than a terminal's grey text: the face of the keystroke capsule.
int lightPixels(const QImage& picture) {
    int light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            light += qGray(picture.pixel(x, y)) > 225;
    return light;
}

class RecordingEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture {
protected:
    // A bare X server unless a test asks for more.
    explicit RecordingEndToEndTest(testing::end_to_end::Desktop desktop = {})
        : RecordingEndToEndFixture(desktop) {}

    void SetUp() override {
        RecordingEndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
    }

    // Ctrl+Shift+0, Space for the whole display, then waits for the pill. `clock`'s seconds just
    // before Space go to `started`, when given.
    void startRecordingTheScreen(const QElapsedTimer* clock = nullptr, double* started = nullptr) {
        ASSERT_TRUE(pressHotkeyForOverlay("0"));
        if (clock && started)
            *started = secondsOn(*clock);
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] { return recordingPillShown(); }))
            << "no pill: the recording did not start";
    }

    // The MP4 writer claims its file name when the recording starts, a moment after the pill shows
    // (longer on a loaded machine under the sanitizers); a test of a recording's length counts from
    // there.
    void waitForTheMovieToStart() {
        ASSERT_TRUE(waitUntil([&] { return !files(saveFolder(), QStringLiteral("*.mp4")).isEmpty(); }))
            << "the recording never began its file";
    }

    QString onlyFile(const QString& pattern) {
        QString found;
        waitUntil([&] {
            const QStringList names = files(saveFolder(), pattern);
            if (names.size() != 1)
                return false;
            found = QDir(saveFolder()).filePath(names.front());
            return true;
        });
        return found;
    }

    // Presses Stop and returns when the pill has gone, `clock`'s seconds at the press and then.
    std::pair<double, double> stopRecording(const QElapsedTimer& clock) {
        const double pressed = secondsOn(clock);
        pressHotkey("0");
        EXPECT_TRUE(waitUntil([&] { return !recordingPillShown(); })) << "the recording did not stop";
        return {pressed, secondsOn(clock)};
    }

    // A movie of `length` seconds lasts from the user's start, which the test gave just after
    // `started`, to the stop, pressed at `stopPressed`. The grab ends just after the pill goes,
    // which the test saw by `stopTaken`. The lower bound leaves room for a loaded machine taking
    // the start and the stop late.
    static void expectLastedAsLongAsItRan(double length, double started, double stopPressed,
                                          double stopTaken) {
        EXPECT_GE(length, stopPressed - started - 1.0) << "the movie is shorter than the recording";
        EXPECT_LE(length, stopTaken - started + 0.5) << "the movie is longer than the recording";
    }
};

TEST_F(RecordingEndToEndTest, TheHotkeyRecordsTheWholeDisplayToAnMP4WithoutThePill) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), true));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 8));
    ASSERT_NO_FATAL_FAILURE(startApp());
    QElapsedTimer clock;
    clock.start();
    double started = 0;
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen(&clock, &started));
    ASSERT_NO_FATAL_FAILURE(waitForTheMovieToStart());
    QThread::msleep(3000); // the length of the recording is what is tested
    const auto [stopPressed, stopTaken] = stopRecording(clock);

    const QString video = onlyFile(QStringLiteral("*.mp4"));
    ASSERT_FALSE(video.isEmpty()) << "no MP4 in the save folder";
    ASSERT_TRUE(waitUntil([&] { return !probeMedia(video).isEmpty(); }));
    const QJsonObject probed = probeMedia(video);
    const QJsonObject picture = probedStream(probed, QStringLiteral("video"));
    EXPECT_EQ(picture.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(picture.value(QStringLiteral("width")).toInt(), displaySize.width());
    EXPECT_EQ(picture.value(QStringLiteral("height")).toInt(), displaySize.height());
    const double length = duration(probed);
    ASSERT_NO_FATAL_FAILURE(expectLastedAsLongAsItRan(length, started, stopPressed, stopTaken));
    EXPECT_EQ(probedStream(probed, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("aac"));

    // The pill was on screen the whole time, and none of it is in the picture.
    const QImage frame = frameAt(video, length / 2.0, runtime.path());
    ASSERT_EQ(frame.size(), displaySize);
    const QRect pill = PanelPlacement::recordingPill(QRect(QPoint(0, 0), displaySize));
    int lit = 0;
    for (int y = pill.top(); y <= pill.bottom(); ++y)
        for (int x = pill.left(); x <= pill.right(); ++x)
            lit += qGray(frame.pixel(x, y)) > 40;
    EXPECT_EQ(lit, 0) << "the pill is in the recording";
    EXPECT_GT(qGray(frame.pixel(changingArea.center())), 40) << "the other program's window is not";

    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the recording";
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndToEndTest, TheGIFFormatRecordsAGIF) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("gif"), false));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen());
    QThread::msleep(2000); // a recording of some length
    pressHotkey("0");

    const QString gif = onlyFile(QStringLiteral("*.gif"));
    ASSERT_FALSE(gif.isEmpty()) << "no GIF in the save folder";
    ASSERT_TRUE(waitUntil([&] { return !probeMedia(gif).isEmpty(); }));
    const QJsonObject picture = probedStream(probeMedia(gif), QStringLiteral("video"));
    EXPECT_EQ(picture.value(QStringLiteral("codec_name")).toString(), QStringLiteral("gif"));
    EXPECT_GT(picture.value(QStringLiteral("width")).toInt(), 0);
    EXPECT_TRUE(files(saveFolder(), QStringLiteral("*.mp4")).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the recording";
}

TEST_F(RecordingEndToEndTest, QuittingBySignalWhileRecordingLeavesACompleteMP4) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), false));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen());
    ASSERT_NO_FATAL_FAILURE(waitForTheMovieToStart());
    QThread::msleep(1500); // a recording of some length
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);

    const QString video = onlyFile(QStringLiteral("*.mp4"));
    ASSERT_FALSE(video.isEmpty()) << "no MP4 in the save folder";
    const QJsonObject probed = probeMedia(video);
    ASSERT_FALSE(probed.isEmpty()) << "ffprobe cannot read the file";
    EXPECT_EQ(probedStream(probed, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GT(duration(probed), 0.0);
}

TEST_F(RecordingEndToEndTest, AGIFIntoAFolderThatTakesNoFilesIsRefusedAtTheStart) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("gif"), false));
    // Not even root may make files in /sys.
    ASSERT_NO_FATAL_FAILURE(
        writeSettings({{QStringLiteral("vantorell.saveFolderPath"), QStringLiteral("/sys")}}));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(pressHotkeyForOverlay("0"));
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    // The pill may show for the moment the start takes; then it goes, with nothing recorded, and
    // the refusal's toast shows.
    const QRect toast = PanelPlacement::toast(QRect(QPoint(0, 0), displaySize));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& window : visibleWindows())
            if (window.frame.top() == toast.top() && window.frame.height() == toast.height())
                return true;
        return false;
    })) << "the start was never refused";
    EXPECT_TRUE(waitUntil([&] { return !recordingPillShown(); }, 10000))
        << "a recording runs that can never be saved";
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndToEndTest, AFileThatCanGrowNoFurtherEndsTheRecordingAtOnceAndKeepsWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), false));
    // A terminal busy redrawing, so that the movie grows.
    startProgram(QStringLiteral("xterm"),
                 {QStringLiteral("-T"), QStringLiteral("busy"), QStringLiteral("-geometry"),
                  QStringLiteral("200x60+0+0"), QStringLiteral("-e"), QStringLiteral("top"),
                  QStringLiteral("-d"), QStringLiteral("0.2")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("busy")).has_value());
    // The application may write no file beyond 256 KB, as on a disk about to be full; the system
    // then refuses the write ("File too large") rather than ending the process.
    app.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen());
    // Nobody presses Stop: the recording ends by itself once its file is full.
    EXPECT_TRUE(waitUntil([&] { return !recordingPillShown(); }, 30000))
        << "the recording went on with nowhere to go";
    const QString video = onlyFile(QStringLiteral("*.mp4"));
    ASSERT_FALSE(video.isEmpty()) << "what was written is gone";
    // The pill goes first; the movie takes its name once it is finished, ending at the last part
    // the disk took whole (how much that is depends on how fast the screen filled it), and plays:
    // its first part, of more than one picture.
    std::vector<double> shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = testing::videoStreamTimes(video, QStringLiteral("frame=pts_time"));
            return shown.size() >= 2 && QFileInfo(video).size() > 64 * 1024;
        },
        20000))
        << QFileInfo(video).size() << " bytes kept, " << shown.size() << " frames";
    EXPECT_EQ(app.state(), QProcess::Running);
}

// Timed against the clock: kept from the tests that run busy loops.
VANTORELL_SUITE_LOCK(RecordingUnderAWindowManagerEndToEndTest, testing::locks::cores);

// What users run: a window manager, a terminal whose text stands still, an area of it recorded
// twice in one run with the keystroke display on.
class RecordingUnderAWindowManagerEndToEndTest : public RecordingEndToEndTest {
protected:
    RecordingUnderAWindowManagerEndToEndTest()
        : RecordingEndToEndTest(testing::end_to_end::Desktop{.windowManager = true}) {}
};

TEST_F(RecordingUnderAWindowManagerEndToEndTest,
       AStillTerminalRecordedTwiceLastsAsLongAsItRanWithTheCapsuleInside) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), true, false, true));
    startProgram(QStringLiteral("xterm"),
                 {QStringLiteral("-T"), QStringLiteral("still-text"), QStringLiteral("-bg"),
                  QStringLiteral("black"), QStringLiteral("-fg"), QStringLiteral("gray"),
                  QStringLiteral("-geometry"), QStringLiteral("100x40+60+60"), QStringLiteral("-e"),
                  QStringLiteral("ls -l /usr/bin | head -30; sleep 600")});
    ASSERT_TRUE(waitForWindow(QStringLiteral("still-text")).has_value());
    ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 60));
    ASSERT_NO_FATAL_FAILURE(startApp());

    // A 600 x 400 area over the terminal's text, and where the capsule sits in it: near the bottom
    // centre, as wide as the key it shows.
    const QRect area(100, 100, 600, 400);
    const QRect capsule(area.width() / 2 - 140, area.height() - 42 - 64, 280, 64);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QStringList before = files(saveFolder(), QStringLiteral("*.mp4"));
        ASSERT_TRUE(pressHotkeyForOverlay("0"));
        QElapsedTimer clock;
        clock.start();
        dragArea(area.topLeft(), area.bottomRight() + QPoint(1, 1));
        // The recording starts at the release, which the drag has just made.
        const double started = secondsOn(clock);
        QString video;
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& name : files(saveFolder(), QStringLiteral("*.mp4")))
                if (!before.contains(name))
                    video = QDir(saveFolder()).filePath(name);
            return !video.isEmpty();
        })) << "the recording never began its file";
        // Keys pressed all along keep the capsule up.
        std::vector<double> typed;
        for (int press = 0; press < 8; ++press) {
            xdotool({QStringLiteral("key"), QStringLiteral("x")});
            typed.push_back(secondsOn(clock));
            QThread::msleep(400);
        }
        const auto [stopPressed, stopTaken] = stopRecording(clock);
        ASSERT_TRUE(waitUntil([&] { return !probeMedia(video).isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the recording";

        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=codec_type,width,height,start_time,duration"),
                       QStringLiteral("-of"), QStringLiteral("json"), video});
        ASSERT_TRUE(ffprobe.waitForFinished(30000));
        const QJsonArray streams = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("streams"))
                                       .toArray();
        ASSERT_EQ(streams.size(), 2);
        double lengths[2] = {};
        for (const QJsonValue& value : streams) {
            const QJsonObject stream = value.toObject();
            const bool isVideo =
                stream.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video");
            if (isVideo) {
                EXPECT_EQ(stream.value(QStringLiteral("width")).toInt(), area.width());
                EXPECT_EQ(stream.value(QStringLiteral("height")).toInt(), area.height());
            }
            // Picture and sound both from the first moment to the stop.
            EXPECT_NEAR(stream.value(QStringLiteral("start_time")).toString().toDouble(), 0.0, 0.05);
            lengths[isVideo ? 0 : 1] = stream.value(QStringLiteral("duration")).toString().toDouble();
        }
        ASSERT_NO_FATAL_FAILURE(expectLastedAsLongAsItRan(lengths[0], started, stopPressed, stopTaken));
        EXPECT_NEAR(lengths[1], lengths[0], 0.2);

        // The capsule in the picture: its light face, whiter than the terminal's grey text. The
        // movie holds a picture only where the screen changed, each shown until the next, so every
        // picture is read with the time it shows from. Each key keeps the capsule up for 1.35 s, and
        // the keys came every 0.4 s or so until the stop: however late a loaded machine showed the
        // first one, the capsule is in the movie for well over a second.
        const std::vector<testing::MovieFrame> frames = testing::movieFrames(video, capsule);
        ASSERT_FALSE(frames.empty()) << "FFmpeg cannot read the pictures of the movie";
        double capsuleShown = 0.0;
        QStringList held;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const double until = index + 1 < frames.size() ? frames[index + 1].time : lengths[0];
            const int light = lightPixels(frames[index].picture);
            if (light > 1500)
                capsuleShown += until - frames[index].time;
            held << QStringLiteral("%1 s: %2").arg(frames[index].time, 0, 'f', 3).arg(light);
        }
        QStringList keys;
        for (const double key : typed)
            keys << QString::number(key - started, 'f', 3);
        EXPECT_GT(capsuleShown, 1.0)
            << "the keystroke capsule is not at the bottom of the recorded area; keys typed "
            << keys.join(QStringLiteral(", ")).toStdString()
            << " s after the start; light pixels in the movie's pictures: "
            << held.join(QStringLiteral(", ")).toStdString();
        QFile::remove(video);
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndToEndTest, AKilledRecordingPlaysAndTheNextStartFinishesIt) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), false));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen());
    ASSERT_NO_FATAL_FAILURE(waitForTheMovieToStart());
    const QString claimed = onlyFile(QStringLiteral("*.mp4"));
    const QString partial = QFileInfo(claimed).absolutePath() + QStringLiteral("/.") +
                            QFileInfo(claimed).completeBaseName() + QStringLiteral("-recording.mp4");
    // Fragments are cut every 2 s: a few seconds leave at least one whole stretch on the disk. A
    // loaded machine encodes some way behind the screen, so the kill waits for that stretch.
    QThread::msleep(5000);
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject soFar = probeMedia(partial);
        return !soFar.isEmpty() && duration(soFar) > 1.0;
    })) << "no whole stretch of the recording reached the disk";
    ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(30000));

    const QJsonObject left = probeMedia(partial);
    ASSERT_FALSE(left.isEmpty()) << "what the killed recording wrote does not play";
    EXPECT_EQ(probedStream(left, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GT(duration(left), 1.0);

    // Beside it, hidden files of the user's own whose names only look like a recording's: a movie,
    // a sound and a text. The start leaves them as they are.
    const QDir folder(saveFolder());
    const struct {
        const char* name;
        const char* source; // empty: a text
    } userFiles[] = {
        {".holiday-recording.mp4", "testsrc=size=160x120:rate=10:duration=1"},
        {".draft-finishing.mp4", "testsrc=size=160x120:rate=10:duration=1"},
        {".song-recording.mp4", "sine=frequency=440:duration=1"},
        {".notes-recording.mp4", ""},
    };
    std::vector<std::pair<QString, QByteArray>> kept;
    for (const auto& userFile : userFiles) {
        const QString path = folder.filePath(QString::fromLatin1(userFile.name));
        if (*userFile.source) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                         QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QString::fromLatin1(userFile.source), path}),
                      0);
        } else {
            QFile text(path);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("Minutes of Tuesday\n");
        }
    }

    // As if the kill, and the user's files, had been a while ago: a younger movie may still be
    // starting.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(partial).constData(), times, 0), 0);
    for (const auto& userFile : userFiles) {
        const QString path = folder.filePath(QString::fromLatin1(userFile.name));
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.emplace_back(path, file.readAll());
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(partial) && QFileInfo(claimed).size() > 0; }))
        << "the next start did not finish the recording";
    EXPECT_EQ(files(saveFolder(), QStringLiteral("*.mp4")), QStringList{QFileInfo(claimed).fileName()});
    for (const auto& [path, bytes] : kept) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("holiday.mp4"))));
    const QJsonObject finished = probeMedia(claimed);
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_GT(duration(finished), 1.0);
}

} // namespace
} // namespace vantorell
