// The first second of a recording, frame by frame, held against a clock of the test's own drawn on
// screen: the real binary under a window manager records a bar-code clock (the monotonic clock's
// milliseconds, which the test's presses are timed by) started by Space over the whole display
// (the first recording after launch) or by a drag's release over an area (a later one), each
// sent by XTest from this process; MP4 with sound and GIF, on a quiet machine and with a busy loop
// on every core. Every frame of the first second is read: its time in the file, from the press
// on, must come no more than 0.1 s after the frame before (with a screen that changes all the
// time), and its picture must show the screen within 0.05 s of that time. The clock window keeps
// a record of its redraws, so that a clock late to redraw (starved on a busy machine) is not
// counted against the recording: a frame is held against the whole time its picture was on
// screen, and a gap only from the clock's first change after the frame before it. Where the clock
// window itself waited longer to redraw in that second than it does on a quiet machine, the bounds
// on time grow by as much: the machine's pace for a program like the recorder, measured in the
// same moment.
#include "ClockFrames.h"
#include "CpuHog.h"
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "Keysyms.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "ScreenClock.h"
#include "SuiteLocks.h"
#include "X11TestInput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>
#include <memory>
#include <optional>

namespace vantorell::recording_first_second {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::pollUntil;
using testing::end_to_end::waitUntil;
namespace ScreenClock = testing::ScreenClock;
namespace keysyms = testing::keysyms;
using Format = testing::end_to_end::RecordingFormat;

// Where the clock sits: away from the pill at the top and the card at the bottom right.
const QPoint clockPlace(80, 240);
// The area the later recording drags out around it.
const QRect draggedArea(40, 200, 600, 160);
// How long the user looks at the selection before pressing: the media module, which the app
// begins to open as the selection opens, may still be loading at the press.
constexpr unsigned long kChoosingMilliseconds = 500;
// Long enough for a first second and the frame after it.
constexpr unsigned long kRecordingMilliseconds = 1600;

// The most the file's time may run on from a frame before the next, once the screen changed.
constexpr double kLargestGap = 0.1;
// How far a frame's picture may be from the moment its time in the file stands for.
constexpr double kLargestMisplacement = 0.05;
// How late the first picture may show the screen after the press: only the press's way to the
// app and one grab lie between.
constexpr double kFirstPictureQuiet = 0.1;
constexpr double kFirstPictureBusy = 0.15;
// The longest a clock redrawn every 2 ms goes without a redraw on a quiet machine.
constexpr double kQuietClockPause = 0.02;
// The test takes the press's moment just before it sends it: a first picture that had left the
// screen before then is of before the press.
constexpr double kFirstPictureGoneBefore = 0.01;

struct Case {
    Format format;
    bool busy;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.format == Format::gif ? "GIF" : "MP4WithSound") +
           (info.param.busy ? "_Busy" : "_Quiet");
}

// Sends one button release by XTest on a connection of the test's own, as the end of a drag.
void releaseButton(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// The machine's pace for the work one frame of the recorder asks beside its grab, measured while
// it records: this process scales a picture of the display's size down as the recorder does for
// a GIF, again and again, and keeps the longest one took beyond the quickest. On a quiet machine
// that is a few milliseconds; with a busy loop on every core, the scheduler's share of a core.
class FramePace {
public:
    FramePace()
        : worker_([this] {
              QImage screen(displaySize, QImage::Format_RGB32);
              screen.fill(Qt::darkCyan);
              double quickest = 1e9;
              while (!stopping_) {
                  QElapsedTimer clock;
                  clock.start();
                  const QImage scaled = screen.scaled(displaySize * 2 / 3, Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation);
                  const double took = double(clock.nsecsElapsed()) / 1e9;
                  quickest = std::min(quickest, took);
                  slowest_ = std::max(slowest_.load(), took - quickest);
                  std::this_thread::sleep_for(std::chrono::milliseconds(40));
              }
          }) {}
    ~FramePace() {
        stopping_ = true;
        worker_.join();
    }
    // The longest a scaling took beyond the quickest, in seconds, from the start or the last call.
    double takeLag() { return slowest_.exchange(0.0); }

private:
    std::atomic<bool> stopping_ = false;
    std::atomic<double> slowest_ = 0.0;
    std::thread worker_;
};

// Busy loops on every core and each frame of the app timed against the clock: run alone.
VANTORELL_SUITE_LOCK(RecordingFirstSecondEndToEndTest, testing::locks::machine);

class RecordingFirstSecondEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture,
                                         public ::testing::WithParamInterface<Case> {
protected:
    struct Recorded {
        QString file;
        // The press that started it, in milliseconds of the monotonic clock, taken just before it
        // was sent.
        qint64 pressed = 0;
    };

    QString redrawRecord() const { return runtime.filePath(QStringLiteral("clock-redraws")); }

    void startClock() {
        startOtherApp(QStringLiteral(VANTORELL_CLOCK_WINDOW_PATH),
                      {QString::number(clockPlace.x()), QString::number(clockPlace.y()), redrawRecord()});
    }

    // Opens the record selection with the hotkey, starts the recording with Space (the whole
    // display) or by dragging out `area`, and stops it with the hotkey.
    Recorded record(testing::X11TestInput& input, const QString& pattern, std::optional<QRect> area) {
        const QStringList before = files(saveFolder(), pattern);
        Recorded recorded;
        if (!waitForHotkeys()) {
            ADD_FAILURE() << "the application took no hotkeys";
            return recorded;
        }
        input.tapKey('0', {keysyms::controlL, keysyms::shiftL});
        if (!pollUntil([&] { return fullScreenOverlayShown(); })) {
            ADD_FAILURE() << "the record selection did not open";
            return recorded;
        }
        QThread::msleep(kChoosingMilliseconds);
        if (area) {
            const QPoint middle = area->center();
            xdotool({QStringLiteral("mousemove"), QString::number(area->left()), QString::number(area->top()),
                     QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
                     QString::number(area->right() + 1), QString::number(area->bottom() + 1)});
            recorded.pressed = ScreenClock::now();
            releaseButton(server.displayName());
        } else {
            recorded.pressed = ScreenClock::now();
            input.tapKey(keysyms::spaceKey);
        }
        if (!waitUntil([&] { return recordingPillShown(); })) {
            ADD_FAILURE() << "no pill: the recording did not start";
            return recorded;
        }
        while (ScreenClock::now() - recorded.pressed < qint64(kRecordingMilliseconds))
            QThread::msleep(10);
        input.tapKey('0', {keysyms::controlL, keysyms::shiftL});
        EXPECT_TRUE(waitUntil([&] { return cardShown(); }, 60000)) << "no card for the recording";
        recorded.file = newFile(pattern, before);
        EXPECT_FALSE(recorded.file.isEmpty()) << "no new " << pattern.toStdString() << " in the save folder";
        return recorded;
    }
};

TEST_P(RecordingFirstSecondEndToEndTest, EveryFrameOfTheFirstSecondComesInTimeAndShowsItsMoment) {
    const Case test = GetParam();
    if (test.format != Format::gif) {
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 120));
    }
    ASSERT_NO_FATAL_FAILURE(chooseRecording(test.format));
    ASSERT_NO_FATAL_FAILURE(startClock());
    std::unique_ptr<testing::CpuHog> hog;
    std::unique_ptr<FramePace> pace;
    if (test.busy) {
        hog = std::make_unique<testing::CpuHog>();
        ASSERT_TRUE(hog->isRunning());
        pace = std::make_unique<FramePace>();
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    testing::X11TestInput input(server.displayName());
    ASSERT_TRUE(input.isConnected());

    const QString pattern = filePattern(test.format);
    const char* names[] = {"first after launch, whole display", "later, dragged area"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(names[round]);
        // The pace of this round's recording only.
        if (pace)
            pace->takeLag();
        const std::optional<QRect> area = round == 0 ? std::nullopt : std::optional(draggedArea);
        const Recorded recorded = record(input, pattern, area);
        ASSERT_FALSE(recorded.file.isEmpty());
        QJsonObject probed;
        ASSERT_TRUE(waitUntil([&] { return !(probed = testing::probeMedia(recorded.file)).isEmpty(); }))
            << "ffprobe cannot read " << recorded.file.toStdString();
        const QJsonObject picture = testing::probedStream(probed, QStringLiteral("video"));
        const QSize frameSize(picture.value(QStringLiteral("width")).toInt(),
                              picture.value(QStringLiteral("height")).toInt());
        ASSERT_FALSE(frameSize.isEmpty());
        const std::vector<testing::ScreenClock::Redraw> redraws = testing::ScreenClock::redraws(redrawRecord());
        ASSERT_FALSE(redraws.empty()) << "the clock window kept no record of its redraws";
        const testing::FirstSecond first = testing::readFirstSecond(
            recorded.file,
            testing::clockInFrames(clockPlace, area.value_or(QRect(QPoint(0, 0), displaySize)), frameSize),
            recorded.pressed, redraws);
        ASSERT_TRUE(first.read) << "no pictures in " << recorded.file.toStdString();
        RecordProperty(names[round],
                       QStringLiteral("%1 frames in the first second; first picture %2 s after the press; "
                                      "largest gap %3 s (%4 s after a change); largest |shown - stamp| "
                                      "%5 s (%6 s from when it was on screen, at %7 s); the clock's longest "
                                      "pause %8 s")
                           .arg(first.frames)
                           .arg(first.firstAfterOrigin, 0, 'f', 3)
                           .arg(first.largestGap, 0, 'f', 3)
                           .arg(first.largestMissedChange, 0, 'f', 3)
                           .arg(first.largestOffset, 0, 'f', 3)
                           .arg(first.largestMisplacement, 0, 'f', 3)
                           .arg(first.worstFrameTime, 0, 'f', 3)
                           .arg(first.clockLargestPause, 0, 'f', 3)
                           .toStdString());
        // A frame late by as much as this process's own picture work was late is the machine's.
        const double machineLag =
            std::max({0.0, first.clockLargestPause - kQuietClockPause, test.busy ? pace->takeLag() : 0.0});
        EXPECT_EQ(first.unreadable, 0) << "frames whose clock does not read (a torn picture, or no screen)";
        EXPECT_LE(first.firstAfterOrigin, (test.busy ? kFirstPictureBusy : kFirstPictureQuiet) + machineLag)
            << "the first picture was taken late";
        EXPECT_LE(first.firstGoneBeforeOrigin, kFirstPictureGoneBefore)
            << "the first picture is of before the press";
        EXPECT_LE(first.largestMissedChange, kLargestGap + machineLag)
            << "the screen changed and no frame came for that long (largest gap " << first.largestGap
            << " s)";
        EXPECT_LE(first.largestMisplacement, kLargestMisplacement)
            << "the frame at " << first.worstFrameTime << " s in the file shows the screen of another moment";
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingFirstSecondEndToEndTest,
                         ::testing::Values(Case{Format::mp4WithSound, false}, Case{Format::gif, false},
                                           Case{Format::mp4WithSound, true}, Case{Format::gif, true}),
                         nameOf);

} // namespace
} // namespace vantorell::recording_first_second
