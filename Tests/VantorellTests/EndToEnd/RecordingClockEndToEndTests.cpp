// What a recording shows, held against a clock of the test's own drawn on screen: the real binary
// under a window manager records a bar-code clock (the monotonic clock's milliseconds, which the
// test's own presses are timed by), started by Space or by the drag's release and stopped by the
// hotkey, each sent by XTest from this process; the first recording after launch and a later one,
// MP4 with and without sound and GIF, on a quiet machine and with a busy loop on every core. The
// file's first picture must show the clock at the press, not a later picture stretched back to
// it, and the file must last from the press to the stop. How fast the app answers is judged
// against what the test's own client took at the same moment, and the clock window's redraw log
// tells a clock starved of its redraws (nothing measured, the round is tried again) from a late
// or early picture.
#include "CpuHog.h"
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "ScreenClock.h"
#include "SuiteLocks.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include <QJsonObject>

#include <gtest/gtest.h>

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
// only the press's way to the app and one grab lie between, no more than the test's own client
// takes to send the press and read the screen back (a few thousandths of a second on a quiet
// machine) and a tenth of a second of the app's own. A start that waits for anything else first
// (the pill, the writer, the media module still loading, a thread of the pool) adds its own time;
// the first recording after launch as well, whose press may come while the app still loads its
// media module. The bound on the app's share holds on a loaded machine too, where the test's own
// read of the screen after the press is as slow as the machine makes it.
constexpr qint64 kAppShareMilliseconds = 100;
// A picture of before the press (the selection's own frozen picture of the screen, taken half a
// second or more before it) is as wrong.
constexpr qint64 kEarlyMilliseconds = 250;
// How far the file's length may be from the press to the stop: the app takes the moments of the
// presses themselves, so only a frame or two of its own.
constexpr double kLengthTolerance = 0.08;
// How often a round is tried again when the clock window, starved of its redraws, leaves a
// picture's moment unknown across a bound.
constexpr int kAttempts = 3;

using Format = testing::end_to_end::RecordingFormat;

struct Case {
    Format format;
    bool busy;
};

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    const char* formats[] = {"MP4WithSound", "MP4WithoutSound", "GIF"};
    return std::string(formats[int(info.param.format)]) + (info.param.busy ? "_Busy" : "_Quiet");
}

// Timed against the clock, some cases with busy loops of their own: kept from the other tests that
// load the cores or time the app.
VANTORELL_SUITE_LOCK(RecordingClockEndToEndTest, testing::locks::cores);

class RecordingClockEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture,
                                   public ::testing::WithParamInterface<Case> {
protected:
    struct Recorded {
        QString file;
        // The presses that started and stopped it, in milliseconds of the monotonic clock, each with
        // the test's own read of the recorded area after it.
        testing::PressReference start;
        testing::PressReference stop;
    };

    // Where the clock window logs its redraws.
    QString redrawLog() const { return runtime.filePath(QStringLiteral("clock-redraws")); }

    // Opens the record selection with the hotkey and starts the recording of `area` with Space (the
    // whole display) or by dragging it out; stops it with the hotkey kRecordingMilliseconds later.
    Recorded record(testing::X11TestInput& input, const QString& pattern, const QRect& area, bool dragged) {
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
        recorded.start = startWithReference(input, area, dragged);
        if (!waitUntil([&] { return recordingPillShown(); })) {
            ADD_FAILURE() << "no pill: the recording did not start";
            return recorded;
        }
        // The length of the recording, by the test's clock, is what is tested.
        QThread::msleep(kRecordingMilliseconds);
        recorded.stop = stopWithReference(input, area);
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
                  {QString::number(clockPlace.x()), QString::number(clockPlace.y()), redrawLog()});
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
        const QRect area = round == 0 ? QRect(QPoint(0, 0), displaySize) : draggedArea;
        QStringList unmeasured;
        bool measured = false;
        for (int attempt = 1; attempt <= kAttempts && !measured; ++attempt) {
            const Recorded recorded = record(input, pattern, area, round > 0);
            ASSERT_FALSE(recorded.file.isEmpty());
            QJsonObject probed;
            ASSERT_TRUE(waitUntil([&] { return !(probed = testing::probeMedia(recorded.file)).isEmpty(); }))
                << "ffprobe cannot read " << recorded.file.toStdString();
            const QJsonObject picture = testing::probedStream(probed, QStringLiteral("video"));
            const QSize frameSize(picture.value(QStringLiteral("width")).toInt(),
                                  picture.value(QStringLiteral("height")).toInt());
            ASSERT_FALSE(frameSize.isEmpty());
            // Where the clock lies in the file's pictures: the recorded area scaled to the frames.
            const double scale = double(frameSize.width()) / area.width();
            const QRectF clock(QPointF(clockPlace - area.topLeft()) * scale,
                               QSizeF(ScreenClock::size()) * scale);
            const std::vector<testing::MovieFrame> frames =
                testing::movieFrames(recorded.file, QRect(QPoint(0, 0), frameSize));
            ASSERT_FALSE(frames.empty()) << "no pictures in " << recorded.file.toStdString();
            const std::optional<qint64> shown =
                ScreenClock::read(frames.front().picture, clock, recorded.start.sent);
            ASSERT_TRUE(shown.has_value())
                << "the first picture shows no clock (the selection, or no screen)";

            // The first picture was taken once the clock showed `shown`, and before the screen
            // showed its next reading, `until`, by the clock window's log.
            const std::optional<qint64> until = ScreenClock::shownUntil(redrawLog(), *shown);
            const qint64 earliest = recorded.start.sent - kEarlyMilliseconds;
            const qint64 latest = recorded.start.answered + kAppShareMilliseconds;
            const bool early = until && *until < earliest;
            const bool late = *shown > latest;
            const auto seconds = [&](qint64 moment) {
                return QString::number(double(moment - recorded.start.sent) / 1000.0, 'f', 3);
            };
            const QString account =
                QStringLiteral("first picture shows %1 s after the press, shown until %2 s; the test's own "
                               "read of the screen back %3 s after the press")
                    .arg(seconds(*shown), until ? seconds(*until) : QStringLiteral("never"),
                         seconds(recorded.start.answered));
            if (!early && !late && (*shown < earliest || !until || *until > latest)) {
                // The clock window went without a redraw across a bound: the picture may be either
                // side of it, and this round tells nothing.
                unmeasured << account;
                continue;
            }
            measured = true;

            // The app stamps the presses with their own moments, each between the test's sending it
            // and the server's answer after it.
            const double longest = double(recorded.stop.answered - recorded.start.sent) / 1000.0;
            const double shortest = double(recorded.stop.sent - recorded.start.answered) / 1000.0;
            const double length = probed.value(QStringLiteral("format"))
                                      .toObject()
                                      .value(QStringLiteral("duration"))
                                      .toString()
                                      .toDouble();
            const bool hasSound = !testing::probedStream(probed, QStringLiteral("audio")).isEmpty();
            RecordProperty(names[round],
                           QStringLiteral("%1; length %2 s for %3 to %4 s from press to stop, sound "
                                          "%5, clock lagging in %6 earlier attempts")
                               .arg(account)
                               .arg(length, 0, 'f', 3)
                               .arg(shortest, 0, 'f', 3)
                               .arg(longest, 0, 'f', 3)
                               .arg(hasSound ? QStringLiteral("yes") : QStringLiteral("no"))
                               .arg(unmeasured.size())
                               .toStdString());
            EXPECT_FALSE(early) << "the first picture is of before the press: " << account.toStdString();
            EXPECT_FALSE(late) << "the first picture was taken late: " << account.toStdString();
            EXPECT_GE(length, shortest - kLengthTolerance);
            EXPECT_LE(length, longest + kLengthTolerance);
            EXPECT_EQ(hasSound, test.format == Format::mp4WithSound);
            // The card is closed by the next record command.
        }
        EXPECT_TRUE(measured) << "the test's clock window went without redraws across a bound in every "
                                 "attempt, so nothing was measured: "
                              << unmeasured.join(QStringLiteral("; ")).toStdString();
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
