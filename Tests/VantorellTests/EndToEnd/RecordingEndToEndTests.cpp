// Screen recording as the user meets it: the real binary on a private X server, another program
// changing its window all the time, the record hotkey, Space for the whole display and the hotkey
// again, driven by XTest through xdotool. The files it leaves are read back with ffprobe and
// ffmpeg, and quitting by signal mid-recording must still leave a complete file.
#include "EndToEnd/EndToEndSupport.h"
#include "Vantorell/App/AppServices.h"
#include "Vantorell/UI/Common/PanelPlacement.h"

#include "PulseAudioServer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace vantorell {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Where the changing window sits: well away from the pill at the top and from the card.
const QRect changingArea(420, 300, 440, 260);

bool applicationRecords() {
    return AppServices::makeDefault().recorder != nullptr;
}

// What ffprobe reads of a media file; empty when it cannot read it.
QJsonObject probe(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,codec_type,width,height:format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

QJsonObject stream(const QJsonObject& probed, const QString& type) {
    for (const QJsonValue& value : probed.value(QStringLiteral("streams")).toArray())
        if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return value.toObject();
    return {};
}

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

class RecordingEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    void SetUp() override {
        testing::end_to_end::EndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(applicationRecords()) << "the application has no screen recorder to drive";
        sound = std::make_unique<testing::PulseAudioServer>();
        ASSERT_TRUE(sound->isRunning()) << sound->error().toStdString();
        environment.insert(QStringLiteral("PULSE_SERVER"), sound->address());
    }

    void chooseRecording(const QString& format, bool systemAudio) {
        QSettings settings(home.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.recordingFormat"), format);
        settings.setValue(QStringLiteral("vantorell.recordSystemAudio"), systemAudio);
        settings.setValue(QStringLiteral("vantorell.recordMicrophone"), false);
        settings.setValue(QStringLiteral("vantorell.recordClickHighlights"), false);
        settings.setValue(QStringLiteral("vantorell.recordKeystrokeHUD"), false);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    void startChangingWindow() {
        startOtherApp(QStringLiteral(VANTORELL_CHANGING_WINDOW_PATH),
                      {QString::number(changingArea.x()), QString::number(changingArea.y()),
                       QString::number(changingArea.width()), QString::number(changingArea.height())});
    }

    // The pill: a window of the application's of the pill's height and about its width.
    bool pillShown() {
        const QRect pill = PanelPlacement::recordingPill(QRect(QPoint(0, 0), displaySize));
        for (const QSize& size : visibleWindowSizes())
            if (size.height() >= pill.height() && size.height() <= pill.height() + 8 &&
                size.width() >= pill.width() / 2 && size.width() <= 2 * pill.width())
                return true;
        return false;
    }

    // Ctrl+Shift+0, Space for the whole display, then waits for the pill.
    void startRecordingTheScreen() {
        ASSERT_TRUE(pressHotkeyForOverlay("0"));
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] { return pillShown(); })) << "no pill: the recording did not start";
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

    bool cardShown() {
        return visibleWindowSizes().contains(
            PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), displaySize)).size());
    }

    std::unique_ptr<testing::PulseAudioServer> sound;
};

TEST_F(RecordingEndToEndTest, TheHotkeyRecordsTheWholeDisplayToAnMP4WithoutThePill) {
    ASSERT_NO_FATAL_FAILURE(chooseRecording(QStringLiteral("mp4"), true));
    ASSERT_NO_FATAL_FAILURE(startChangingWindow());
    ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 8));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(startRecordingTheScreen());
    ASSERT_NO_FATAL_FAILURE(waitForTheMovieToStart());
    QThread::msleep(3000); // the length of the recording is what is tested
    pressHotkey("0");

    const QString video = onlyFile(QStringLiteral("*.mp4"));
    ASSERT_FALSE(video.isEmpty()) << "no MP4 in the save folder";
    ASSERT_TRUE(waitUntil([&] { return !probe(video).isEmpty(); }));
    const QJsonObject probed = probe(video);
    const QJsonObject picture = stream(probed, QStringLiteral("video"));
    EXPECT_EQ(picture.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(picture.value(QStringLiteral("width")).toInt(), displaySize.width());
    EXPECT_EQ(picture.value(QStringLiteral("height")).toInt(), displaySize.height());
    // From the first frame written to the last. How soon the first one comes depends on the
    // machine: under the sanitizers on a loaded machine the encoder's start-up takes a good part
    // of the 3 s, so only the upper bound is firm here.
    const double length = duration(probed);
    EXPECT_GT(length, 0.0);
    EXPECT_LE(length, 4.0);
    EXPECT_EQ(stream(probed, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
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
    ASSERT_TRUE(waitUntil([&] { return !probe(gif).isEmpty(); }));
    const QJsonObject picture = stream(probe(gif), QStringLiteral("video"));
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
    const QJsonObject probed = probe(video);
    ASSERT_FALSE(probed.isEmpty()) << "ffprobe cannot read the file";
    EXPECT_EQ(stream(probed, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GT(duration(probed), 0.0);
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
    // Key frames come every 2 s: a few seconds leave at least one whole stretch on the disk.
    QThread::msleep(5000);
    ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(30000));

    const QJsonObject left = probe(partial);
    ASSERT_FALSE(left.isEmpty()) << "what the killed recording wrote does not play";
    EXPECT_EQ(stream(left, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GT(duration(left), 1.0);

    // As if the kill had been a while ago: a younger movie may still be starting.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(partial).constData(), times, 0), 0);
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(partial) && QFileInfo(claimed).size() > 0; }))
        << "the next start did not finish the recording";
    EXPECT_EQ(files(saveFolder(), QStringLiteral("*.mp4")), QStringList{QFileInfo(claimed).fileName()});
    const QJsonObject finished = probe(claimed);
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_GT(duration(finished), 1.0);
}

} // namespace
} // namespace vantorell
