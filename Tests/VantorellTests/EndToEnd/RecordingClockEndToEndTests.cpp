// What a recording shows, held against a clock of the test's own drawn on screen: the real binary
// under a window manager records a bar-code clock (the monotonic clock's milliseconds, which the
// test's own presses are timed by), started by Space or by the drag's release and stopped by the
// hotkey, each sent by XTest from this process; the first recording after launch and a later one,
// MP4 with and without sound and GIF, on a quiet machine and with a busy loop on every core. The
// file's first picture must show the clock at the press, not a later picture stretched back to
// it, and the file must last from the press to the stop.
#include "CpuHog.h"
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "Keysyms.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "ScreenClock.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"
#include "X11TestInput.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace vantorell::recording_clock {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::pollUntil;
using testing::end_to_end::waitUntil;
namespace ScreenClock = testing::ScreenClock;
namespace keysyms = testing::keysyms;

// Where the clock sits: away from the pill at the top and the card at the bottom right.
const QPoint clockPlace(80, 240);
// The area the later recording drags out around it.
const QRect draggedArea(40, 200, 600, 160);
// How long the user looks at the selection before pressing.
constexpr unsigned long kChoosingMilliseconds = 500;
// How long each recording runs by the test's clock.
constexpr unsigned long kRecordingMilliseconds = 2000;

// How late the first picture may show the screen after the press: the frames start at once, so
// only the press's way to the app and one grab lie between (a few hundredths of a second); a start
// that waits for anything else first (the pill, the writer, the media module still loading, a
// thread of the pool) adds its own time. Held to 0.15 s, what the press's way alone can take when
// other programs are building beside the test, which a suite run in parallel cannot rule out for
// its "quiet" rounds either (bench_recorder_press gives the figures on a quiet machine); the first
// recording after launch as well, whose press may come while the app still loads its media module.
// A picture of before the press (the selection's own frozen picture of the screen, taken half a
// second or more before it) is as wrong; the clock itself may show a time a little old, its program
// being late to redraw it on a busy machine.
constexpr double kFirstPicture = 0.15;
constexpr double kFirstPictureEarly = -0.25;
// How far the file's length may be from the press to the stop: the app takes the moments of the
// presses themselves, so only a frame or two of its own.
constexpr double kLengthTolerance = 0.08;

using Format = testing::end_to_end::RecordingFormat;

struct Case {
    Format format;
    bool busy;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    const char* formats[] = {"MP4WithSound", "MP4WithoutSound", "GIF"};
    return std::string(formats[int(info.param.format)]) + (info.param.busy ? "_Busy" : "_Quiet");
}

// Sends one button release by XTest on a connection of the test's own, as the end of a drag.
void releaseButton(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

class RecordingClockEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture,
                                   public ::testing::WithParamInterface<Case> {
protected:
    struct Recorded {
        QString file;
        // The presses that started and stopped it, in milliseconds of the monotonic clock, taken
        // just before each was sent.
        qint64 started = 0;
        qint64 stopped = 0;
    };

    // Opens the record selection with the hotkey and starts the recording with Space (the whole
    // display) or by dragging out `area`; stops it with the hotkey kRecordingMilliseconds later.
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
        // What a user takes to choose, no less. The media module, which the app begins to open as
        // the selection opens, may still be loading at the press (a moment on a quiet machine,
        // seconds under a build): the first picture waits for none of it.
        QThread::msleep(kChoosingMilliseconds);
        if (area) {
            const QPoint middle = area->center();
            xdotool({QStringLiteral("mousemove"), QString::number(area->left()), QString::number(area->top()),
                     QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                     QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
                     QString::number(area->right() + 1), QString::number(area->bottom() + 1)});
            recorded.started = ScreenClock::now();
            releaseButton(server.displayName());
        } else {
            recorded.started = ScreenClock::now();
            input.tapKey(keysyms::spaceKey);
        }
        if (!waitUntil([&] { return recordingPillShown(); })) {
            ADD_FAILURE() << "no pill: the recording did not start";
            return recorded;
        }
        // The length of the recording, by the test's clock, is what is tested.
        QThread::msleep(kRecordingMilliseconds);
        recorded.stopped = ScreenClock::now();
        input.tapKey('0', {keysyms::controlL, keysyms::shiftL});
        EXPECT_TRUE(waitUntil([&] { return cardShown(); }, 60000)) << "no card for the recording";
        recorded.file = newFile(pattern, before);
        EXPECT_FALSE(recorded.file.isEmpty()) << "no new " << pattern.toStdString() << " in the save folder";
        return recorded;
    }
};

TEST_P(RecordingClockEndToEndTest, TheFileShowsTheScreenFromThePressAndLastsUntilTheStop) {
    const Case test = GetParam();
    if (test.format != Format::gif) {
        ASSERT_NO_FATAL_FAILURE(startSoundServer());
        ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 120));
    }
    ASSERT_NO_FATAL_FAILURE(chooseRecording(test.format));
    startOtherApp(QStringLiteral(VANTORELL_CLOCK_WINDOW_PATH),
                  {QString::number(clockPlace.x()), QString::number(clockPlace.y())});
    std::unique_ptr<testing::CpuHog> hog;
    if (test.busy) {
        hog = std::make_unique<testing::CpuHog>();
        ASSERT_TRUE(hog->isRunning());
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    testing::X11TestInput input(server.displayName());
    ASSERT_TRUE(input.isConnected());

    const QString pattern = filePattern(test.format);
    const char* names[] = {"first", "later"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(names[round]);
        // The first over the whole display, started by Space; the later one over the clock only,
        // started by the drag's release.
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
        // Where the clock lies in the file's pictures: the recorded area scaled to the frames.
        const QRect recordedArea = area.value_or(QRect(QPoint(0, 0), displaySize));
        const double scale = double(frameSize.width()) / recordedArea.width();
        const QRectF clock(QPointF(clockPlace - recordedArea.topLeft()) * scale,
                           QSizeF(ScreenClock::size()) * scale);
        const std::vector<testing::MovieFrame> frames =
            testing::movieFrames(recorded.file, QRect(QPoint(0, 0), frameSize));
        ASSERT_FALSE(frames.empty()) << "no pictures in " << recorded.file.toStdString();
        const std::optional<qint64> shown =
            ScreenClock::read(frames.front().picture, clock, recorded.started);
        ASSERT_TRUE(shown.has_value()) << "the first picture shows no clock (the selection, or no screen)";

        const double firstAfterPress = double(*shown - recorded.started) / 1000.0;
        const double startToStop = double(recorded.stopped - recorded.started) / 1000.0;
        const double length = probed.value(QStringLiteral("format"))
                                  .toObject()
                                  .value(QStringLiteral("duration"))
                                  .toString()
                                  .toDouble();
        const bool hasSound = !testing::probedStream(probed, QStringLiteral("audio")).isEmpty();
        RecordProperty(names[round],
                       QStringLiteral("first picture %1 s after the press, length - (start to stop) "
                                      "%2 s, sound %3")
                           .arg(firstAfterPress, 0, 'f', 3)
                           .arg(length - startToStop, 0, 'f', 3)
                           .arg(hasSound ? QStringLiteral("yes") : QStringLiteral("no"))
                           .toStdString());
        EXPECT_GE(firstAfterPress, kFirstPictureEarly) << "the first picture is of before the press";
        EXPECT_LE(firstAfterPress, kFirstPicture) << "the first picture was taken late";
        EXPECT_NEAR(length, startToStop, kLengthTolerance);
        EXPECT_EQ(hasSound, test.format == Format::mp4WithSound);
        // The card is closed by the next record command.
    }
    EXPECT_EQ(app.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingClockEndToEndTest,
                         ::testing::Values(Case{Format::mp4WithSound, false}, Case{Format::mp4, false},
                                           Case{Format::gif, false}, Case{Format::mp4WithSound, true},
                                           Case{Format::mp4, true}, Case{Format::gif, true}),
                         nameOf);

} // namespace
} // namespace vantorell::recording_clock
