// How long a recording lasts, held against the test's own clock: the real binary under a window
// manager records a changing window, started by the selection's release or Space and ended by the
// hotkey, the first recording of the run and a later one, MP4 with and without sound and GIF. The
// files are read back with ffprobe. And a sound server that takes the connection but never answers
// must cost neither the picture nor the application's attention.
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "PulseAudioServer.h"
#include "SilentSoundServer.h"
#include "SuiteLocks.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace vantorell::recording_length {
namespace {

using testing::end_to_end::changingArea;
using testing::end_to_end::waitUntil;
using Format = testing::end_to_end::RecordingFormat;

// How far a file's length may be from the time between start and stop, and picture and sound
// from each other at the start.
constexpr double kLengthTolerance = 0.15;
constexpr double kStartTolerance = 0.05;
// How long each recording runs by the test's clock.
constexpr qint64 kRecordingMilliseconds = 3000;

// What ffprobe reads of a recording: the file's length and when each stream begins.
struct Probed {
    double length = 0.0;
    std::optional<double> videoStart;
    std::optional<double> audioStart;
};

std::optional<Probed> probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,start_time:format=duration"), QStringLiteral("-of"),
                   QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject read = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probed probed;
    bool known = false;
    probed.length = read.value(QStringLiteral("format"))
                        .toObject()
                        .value(QStringLiteral("duration"))
                        .toString()
                        .toDouble(&known);
    if (!known)
        return std::nullopt;
    for (const QJsonValue& value : read.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const double start = stream.value(QStringLiteral("start_time")).toString().toDouble();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QStringLiteral("video") && !probed.videoStart)
            probed.videoStart = start;
        else if (type == QStringLiteral("audio") && !probed.audioStart)
            probed.audioStart = start;
    }
    return probed;
}

// Timed against the clock: kept from the tests that run busy loops.
VANTORELL_SUITE_LOCK(RecordingLengthEndToEndTest, testing::locks::cores);

class RecordingLengthEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture {
protected:
    struct Recorded {
        QString file;
        // Seconds between the start (the release of the drag, or Space) and the stop, by the
        // test's clock: at least from its sending the start and having the server's answer after it
        // to its sending the stop, at most from its sending the start to the answer after the stop.
        // The app takes each press's own moment, somewhere between.
        double shortest = 0.0;
        double longest = 0.0;
        // Seconds from the stop until the card showed the finished file.
        double stopToCard = 0.0;
    };

    // Opens the record selection with the hotkey and starts the recording with Space (the whole
    // display) or by dragging out `area`; stops it with the hotkey kRecordingMilliseconds later.
    // The start and the stop are sent from the test's own client, each timed with its reference
    // (see PressReference).
    Recorded record(const QString& pattern, std::optional<QRect> area) {
        const QStringList before = files(saveFolder(), pattern);
        Recorded recorded;
        if (!pressHotkeyForOverlay("0")) {
            ADD_FAILURE() << "the record selection did not open";
            return recorded;
        }
        testing::X11TestInput input(server.displayName());
        const QRect recordedArea = area.value_or(QRect(QPoint(0, 0), testing::end_to_end::displaySize));
        const testing::PressReference start = startWithReference(input, recordedArea, area.has_value());
        QThread::msleep(static_cast<unsigned long>(kRecordingMilliseconds));
        const testing::PressReference stop = stopWithReference(input, recordedArea);
        recorded.shortest = double(stop.sent - start.answered) / 1000.0;
        recorded.longest = double(stop.answered - start.sent) / 1000.0;
        QElapsedTimer clock;
        clock.start();
        // Twice the half minute a server that never answers keeps a client waiting.
        EXPECT_TRUE(waitUntil([&] { return cardShown(); }, 60000)) << "no card for the recording";
        recorded.stopToCard = double(clock.nsecsElapsed()) / 1e9;
        recorded.file = newFile(pattern, before);
        EXPECT_FALSE(recorded.file.isEmpty()) << "no new " << pattern.toStdString() << " in the save folder";
        return recorded;
    }

    static void expectLastedFromStartToStop(double length, const Recorded& recorded) {
        EXPECT_GE(length, recorded.shortest - kLengthTolerance) << "the file is shorter than the recording";
        EXPECT_LE(length, recorded.longest + kLengthTolerance) << "the file is longer than the recording";
    }

    // Records twice in one run, the first recording after launch and a later one, and holds each
    // file against the time between its start and its stop.
    void recordTwiceAndCompare(Format format) {
        ASSERT_NO_FATAL_FAILURE(chooseRecording(format));
        ASSERT_NO_FATAL_FAILURE(startChangingWindow());
        if (format == Format::mp4WithSound) {
            ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 120));
        }
        ASSERT_NO_FATAL_FAILURE(startApp());
        const QString pattern = filePattern(format);
        const char* names[] = {"first", "later"};
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(names[round]);
            // The later one over the changing window only, started by the drag's release.
            const std::optional<QRect> area =
                round == 0 ? std::nullopt : std::optional<QRect>(changingArea.adjusted(-40, -40, 40, 40));
            const Recorded recorded = record(pattern, area);
            ASSERT_FALSE(recorded.file.isEmpty());
            std::optional<Probed> probed;
            ASSERT_TRUE(waitUntil([&] { return (probed = probe(recorded.file)).has_value(); }))
                << "ffprobe cannot read " << recorded.file.toStdString();
            RecordProperty(names[round], QStringLiteral("%1 s of %2 to %3 s, audio at %4 s")
                                             .arg(probed->length, 0, 'f', 3)
                                             .arg(recorded.shortest, 0, 'f', 3)
                                             .arg(recorded.longest, 0, 'f', 3)
                                             .arg(probed->audioStart.value_or(NAN), 0, 'f', 3)
                                             .toStdString());
            expectLastedFromStartToStop(probed->length, recorded);
            ASSERT_TRUE(probed->videoStart.has_value());
            if (format == Format::mp4WithSound) {
                ASSERT_TRUE(probed->audioStart.has_value()) << "the movie has no sound";
                EXPECT_NEAR(*probed->audioStart, *probed->videoStart, kStartTolerance);
            } else {
                EXPECT_FALSE(probed->audioStart.has_value());
            }
            // The card is closed by the next record command.
        }
        EXPECT_EQ(app.state(), QProcess::Running);
    }
};

TEST_F(RecordingLengthEndToEndTest, AnMP4WithSoundLastsFromStartToStop) {
    ASSERT_NO_FATAL_FAILURE(startSoundServer());
    recordTwiceAndCompare(Format::mp4WithSound);
}

TEST_F(RecordingLengthEndToEndTest, AnMP4WithoutSoundLastsFromStartToStop) {
    ASSERT_NO_FATAL_FAILURE(startSoundServer());
    recordTwiceAndCompare(Format::mp4);
}

TEST_F(RecordingLengthEndToEndTest, AGIFLastsFromStartToStop) {
    recordTwiceAndCompare(Format::gif);
}

TEST_F(RecordingLengthEndToEndTest, ASoundServerThatNeverAnswersCostsNeitherTheAppNorThePicture) {
    testing::SilentSoundServer silent;
    ASSERT_TRUE(silent.isListening());
    environment.insert(QStringLiteral("PULSE_SERVER"), silent.address());
    ASSERT_NO_FATAL_FAILURE(chooseRecording(Format::mp4WithSound));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_NO_FATAL_FAILURE(startApp());

    const Recorded recorded = record(QStringLiteral("*.mp4"), std::nullopt);
    ASSERT_FALSE(recorded.file.isEmpty());
    EXPECT_GT(silent.accepted(), 0) << "the application never asked the server";
    // An application waiting on the server for its answer takes the stop only once it gives up,
    // half a minute later. The bound is that half minute, not a measure of speed.
    EXPECT_LT(recorded.stopToCard, 20.0) << "the stop was taken only after the server gave up";
    std::optional<Probed> probed;
    ASSERT_TRUE(waitUntil([&] { return (probed = probe(recorded.file)).has_value(); }));
    // The picture from the start, alone.
    expectLastedFromStartToStop(probed->length, recorded);
    EXPECT_TRUE(probed->videoStart.has_value());
    EXPECT_FALSE(probed->audioStart.has_value());
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell::recording_length
