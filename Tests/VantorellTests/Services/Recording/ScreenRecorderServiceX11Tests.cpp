#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include "ChildTestRun.h"
#include "EventLoopWait.h"
#include "GifPlayingTime.h"
#include "MediaProbe.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "PulseAudioServer.h"
#include "ToneStrength.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "X11TestClient.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>

namespace vantorell {
namespace {

using testing::kForeignPid;
constexpr QRgb kOwnBlue = 0x0000ff;

// The recorder on a real X server and a real PulseAudio daemon, with Qt itself on that server
// so that our own panel is a real window. The body runs in a child process.
class ScreenRecorderServiceOnX11Test : public ::testing::Test {
protected:
    bool continuesOnXvfbWithSound() {
        if (testing::isChildRun())
            return true;
        testing::PulseAudioServer pulse;
        if (!pulse.isRunning()) {
            ADD_FAILURE() << pulse.error().toStdString();
            return false;
        }
        if (!pulse.play(QLatin1String(testing::PulseAudioServer::speakers), 440, 30.0)) {
            ADD_FAILURE() << "the tone did not start";
            return false;
        }
        return testing::continuesOnXvfb(QStringLiteral("640x480x24"),
                                        {{QStringLiteral("PULSE_SERVER"), pulse.address()}});
    }

    // With `flickering` false the other application's window keeps one colour: nothing on screen
    // changes, and the pointer stays put.
    void start(bool flickering = true) {
        ASSERT_TRUE(folder.isValid());
        auto connection = platform::X11Connection::open(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(connection);
        displayServer = std::make_unique<platform::X11DisplayServer>(std::move(connection));
        recorder = std::make_unique<ScreenRecorderService>(preferences, displayServer.get());
        client = std::make_unique<testing::X11TestClient>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(client->isConnected());
        // Another application's window that changes colour every 100 ms.
        changing = client->createWindow(
            {QRect(0, 0, 640, 480), 0xff0000, kForeignPid, QByteArray("lights\0Lights\0", 14), "Lights"});
        client->warpPointer(100, 100);
        client->sync();
        QObject::connect(&flicker, &QTimer::timeout, [this] {
            static const QRgb colours[] = {0xff0000, 0x00ff00, 0xffff00, 0xff00ff};
            const std::uint32_t pixel = colours[++step % 4];
            xcb_change_window_attributes(client->get(), changing, XCB_CW_BACK_PIXEL, &pixel);
            xcb_clear_area(client->get(), 0, changing, 0, 0, 0, 0);
            xcb_flush(client->get());
        });
        if (flickering)
            flicker.start(100);
        // Our own panel, which recordings leave out.
        panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, QColor(kOwnBlue));
        panel.setPalette(palette);
        panel.setGeometry(QRect(400, 300, 200, 120));
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return displayServer->grabRegion(QRect(500, 360, 1, 1), {}).pixel(0, 0) ==
                       (0xff000000 | kOwnBlue);
            },
            30000))
            << "our panel never reached the screen";
    }

    RecordingResult record(RecordingOutputFormat format, std::optional<QRect> area = std::nullopt,
                           int milliseconds = 2000) {
        ScreenRecorder::StartRequest request;
        request.screen = QGuiApplication::primaryScreen();
        request.saveFolder = folder.path();
        request.format = format;
        request.captureSystemAudio = true;
        request.localCropRect = area;
        // The recording counts from the call, however long the start takes.
        QElapsedTimer clock;
        clock.start();
        auto start = testing::runTask(testing::finished(recorder->startRecording(request)));
        EXPECT_NO_THROW(start->get());
        QTest::qWait(milliseconds);
        recordedSeconds = double(clock.nsecsElapsed()) / 1e9;
        return testing::runTask(recorder->stopRecording())->get();
    }

    // From the last start to its stop.
    double recordedSeconds = 0.0;

    QTemporaryDir folder;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    std::unique_ptr<platform::X11DisplayServer> displayServer;
    std::unique_ptr<ScreenRecorderService> recorder;
    std::unique_ptr<testing::X11TestClient> client;
    xcb_window_t changing = 0;
    int step = 0;
    QTimer flicker;
    QWidget panel;
};

TEST_F(ScreenRecorderServiceOnX11Test, RecordsTheScreenAndSystemAudioIntoAnMP4) {
    if (!continuesOnXvfbWithSound())
        return;
    start();
    ASSERT_FALSE(HasFatalFailure());

    const RecordingResult result = record(RecordingOutputFormat::mp4);
    const QString path = result.fileURL.toLocalFile();
    EXPECT_TRUE(result.capturedSystemAudio);
    EXPECT_FALSE(result.capturedMicrophone);

    const QJsonObject info = testing::probeMedia(path);
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    ASSERT_EQ(streams.size(), 2) << QJsonDocument(info).toJson().toStdString();
    int audioStreams = 0;
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video")) {
            EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
            EXPECT_EQ(stream.value(QStringLiteral("width")).toInt(), 640);
            EXPECT_EQ(stream.value(QStringLiteral("height")).toInt(), 480);
        } else {
            EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
            ++audioStreams;
        }
    }
    EXPECT_EQ(audioStreams, 1);
    const double duration = info.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    EXPECT_NEAR(duration, recordedSeconds, 0.3);

    // The monitor stream of a busy machine (two cores under the sanitizers) may take over a second
    // to deliver its first piece, so only a quarter of a second of the tone is required.
    const std::vector<float> audio = testing::playedSound(path);
    ASSERT_GT(audio.size(), 12000u);
    EXPECT_GT(testing::toneStrength(audio, 440), 20 * testing::toneStrength(audio, 1000));

    // The first frame: the pointer drawn in, our panel left out.
    ASSERT_TRUE(result.thumbnail);
    const QImage frame = result.thumbnail->convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), QSize(640, 480));
    const QColor inPanel = frame.pixelColor(500, 360);
    EXPECT_FALSE(inPanel.blue() > 200 && inPanel.red() < 60 && inPanel.green() < 60)
        << "our panel was recorded";
    const QColor background = frame.pixelColor(300, 300);
    int cursorPixels = 0;
    for (int y = 90; y < 115; ++y) {
        for (int x = 90; x < 115; ++x) {
            const QColor c = frame.pixelColor(x, y);
            cursorPixels +=
                std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) > 120;
        }
    }
    EXPECT_GT(cursorPixels, 10) << "no pointer in the frame";
}

TEST_F(ScreenRecorderServiceOnX11Test, RecordsTheScreenIntoAGIF) {
    if (!continuesOnXvfbWithSound())
        return;
    start();
    ASSERT_FALSE(HasFatalFailure());

    const RecordingResult result = record(RecordingOutputFormat::gif);
    EXPECT_FALSE(result.capturedSystemAudio);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(result.fileURL.toLocalFile().toLocal8Bit().constData(), &error);
    ASSERT_NE(gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 480);
    EXPECT_GT(gif->ImageCount, 10);
    DGifCloseFile(gif, &error);
}

// A still picture, recorded again and again in one process as a user does: every recording lasts
// as long as it ran, has its sound from the start, and the process lives on to the next one.
TEST_F(ScreenRecorderServiceOnX11Test, StillPicturesRecordedOneAfterAnotherLastAsLongAsTheyRan) {
    if (!continuesOnXvfbWithSound())
        return;
    start(false);
    ASSERT_FALSE(HasFatalFailure());
    // An area whose width the video scaler does not work through in whole blocks.
    const QRect area(10, 20, 600, 400);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const RecordingResult result = record(RecordingOutputFormat::mp4, area, 1500);
        const QString path = result.fileURL.toLocalFile();
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=codec_type,start_time,duration"), QStringLiteral("-of"),
                       QStringLiteral("json"), path});
        ASSERT_TRUE(ffprobe.waitForFinished(60000));
        const QJsonArray streams = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("streams"))
                                       .toArray();
        ASSERT_EQ(streams.size(), 2);
        for (const QJsonValue& value : streams) {
            const QJsonObject stream = value.toObject();
            const QString type = stream.value(QStringLiteral("codec_type")).toString();
            SCOPED_TRACE(type.toStdString());
            // The recording's own measure runs from the start command to the stop; the file from
            // its first frame, which the start waits for the sound to precede.
            EXPECT_NEAR(stream.value(QStringLiteral("duration")).toString().toDouble(), result.duration, 0.2);
            EXPECT_NEAR(stream.value(QStringLiteral("start_time")).toString().toDouble(), 0.0, 0.05);
        }
        ASSERT_TRUE(result.thumbnail);
        EXPECT_EQ(result.thumbnail->size(), area.size());
        QFile::remove(path);
    }

    const RecordingResult gifResult = record(RecordingOutputFormat::gif, area, 1500);
    testing::GifPlayingTime gif;
    ASSERT_NO_FATAL_FAILURE(testing::GifPlayingTime::read(gifResult.fileURL.toLocalFile(), gif));
    EXPECT_NEAR(gif.seconds, gifResult.duration, 0.2);
}

} // namespace
} // namespace vantorell
