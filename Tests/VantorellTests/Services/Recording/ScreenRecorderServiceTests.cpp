#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include "EventLoopWait.h"
#include "GifPlayingTime.h"
#include "MediaProbe.h"
#include "Platform/MediaModule.h"
#include "ScopedVariable.h"
#include "SilentSoundServer.h"
#include "SmallFileSystem.h"
#include "TestAudioCapture.h"
#include "TestDisplayServer.h"
#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/Services/Recording/RecordingFallbackFolder.h"
#include "Vantorell/Services/Recording/RecordingFinisher.h"
#include "Vantorell/Services/Recording/RecordingGeometry.h"
#include "Vantorell/Services/Recording/ScreenRecorderError.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorell {
namespace {

using platform::FrameStatus;
using platform::MicrophoneAuthorization;
using platform::SampleOutputType;
using platform::VideoFrame;
using platform::WindowInfo;
using testing::TestAudioCapture;
using testing::TestDisplayServer;
using Kind = ScreenRecorderError::Kind;

QImage filled(QColor colour, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

platform::AudioSampleBuffer sine(double frequency, int firstFrame, int frames, platform::MediaTime time) {
    platform::AudioSampleBuffer buffer;
    buffer.format = platform::AudioSampleFormat::f32;
    buffer.data.resize(qsizetype(frames) * 2 * qsizetype(sizeof(float)));
    auto* samples = reinterpret_cast<float*>(buffer.data.data());
    for (int i = 0; i < frames; ++i) {
        const float value = 0.4f * float(std::sin(2.0 * M_PI * frequency * (firstFrame + i) / 48000.0));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    buffer.presentationTime = time;
    return buffer;
}

// A frame of noise: nothing in it compresses, so a GIF of a few of them needs room on the disk.
QImage noise(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), qsizetype(size.width()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, image.pixel(x, y) | 0xff000000u);
    return image;
}

// The kinds of the movie's streams ("video", "audio"), in order, as ffprobe reads them.
QStringList streamTypes(const QString& movie) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   movie});
    if (!ffprobe.waitForFinished(60000))
        return {};
    return QString::fromLatin1(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class ScreenRecorderServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The record command makes the save folder before it starts the recorder.
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Recordings")));
        const QScreen* screen = QGuiApplication::primaryScreen();
        display = platform::Display{7, screen->name(), ScreenCoordinateHelper::deviceGeometry(screen)};
        server.content.displays = {display};
    }

    ScreenRecorder::StartRequest request(RecordingOutputFormat format = RecordingOutputFormat::mp4) const {
        ScreenRecorder::StartRequest request;
        request.screen = QGuiApplication::primaryScreen();
        request.saveFolder = folder.filePath(QStringLiteral("Recordings"));
        request.format = format;
        return request;
    }

    std::shared_ptr<testing::TaskOutcome<bool>> start(ScreenRecorder::StartRequest request) {
        return testing::runTask(testing::finished(recorder.startRecording(std::move(request))));
    }

    std::shared_ptr<testing::TaskOutcome<RecordingResult>> stop() {
        return testing::runTask(recorder.stopRecording());
    }

    // Complete frames of changing colour, 20 ms apart on the capture clock.
    void deliverFrames(int count, QSize size = QSize(64, 48)) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(server.deliverFrame(VideoFrame{
                filled(QColor::fromHsv((i * 37) % 360, 200, 200), size), clock, FrameStatus::complete}));
            clock += 20'000;
        }
    }

    QStringList savedFiles() const {
        return QDir(folder.filePath(QStringLiteral("Recordings"))).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir folder;
    platform::Display display;
    TestDisplayServer server;
    TestAudioCapture audio;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    ScreenRecorderService recorder{preferences, &server, &audio};
    platform::MediaTime clock = 10'000'000;
};

// A size in points at a scale, and the pixels a recording of it must have.
struct PixelSizeCase {
    QSizeF points;
    double scale;
    QSize pixels;
};

void expectPixelSizes(QSize (*pixelSize)(const QSizeF&, double), std::initializer_list<PixelSizeCase> cases) {
    for (const PixelSizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.points.width() << "x" << c.points.height() << " @" << c.scale);
        EXPECT_EQ(pixelSize(c.points, c.scale), c.pixels);
    }
}

TEST(ScreenRecorderServiceSizes, PixelSizesRoundHalvesAwayAndComeOutEven) {
    expectPixelSizes(&RecordingGeometry::mp4PixelSize, {{{801, 601}, 1.5, {1202, 902}},
                                                        {{17, 17}, 1.0, {16, 16}},
                                                        {{1000.25, 500.25}, 2.0, {2000, 1000}},
                                                        {{1, 1}, 1.0, {2, 2}}});
}

TEST(ScreenRecorderServiceSizes, AreasAreTheirPartOnTheDisplayAndSmallOnesMeanTheWholeDisplay) {
    struct Case {
        QRectF rect;
        std::optional<QRectF> area;
    };
    const QSizeF display(1440, 900);
    for (const Case& c : {Case{{1430, 890, 100, 100}, QRectF(1424, 884, 16, 16)},
                          Case{{-20, -10, 100, 50}, QRectF(0, 0, 80, 40)},
                          Case{{-300, 100, 350, 200}, QRectF(0, 100, 50, 200)},
                          Case{{1000, -40, 900, 300}, QRectF(1000, 0, 440, 260)},
                          Case{{-100, -100, 110, 300}, QRectF(0, 0, 16, 200)},
                          Case{{100, 100, 200, 150}, QRectF(100, 100, 200, 150)},
                          Case{{300, 300, -200, -100}, QRectF(100, 200, 200, 100)},
                          Case{{0, 0, 2000, 1200}, QRectF(0, 0, 1440, 900)},
                          Case{{10, 10, 15.9, 300}, std::nullopt}, Case{{10, 10, 300, 12}, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height());
        EXPECT_EQ(RecordingGeometry::clampedArea(c.rect, display), c.area);
    }
}

TEST(ScreenRecorderServiceSizes, GIFsKeepTheirLongerSideWithin1100PixelsAndNeverExceedNativePixels) {
    expectPixelSizes(&RecordingGeometry::gifPixelSize, {{{1000, 500}, 2.0, {1100, 550}},
                                                        {{300, 200}, 2.0, {600, 400}},
                                                        {{2560, 1440}, 2.0, {1100, 618}},
                                                        {{0.5, 0.5}, 1.0, {2, 2}}});
    struct Delay {
        double duration;
        int frames;
        double delay;
    };
    for (const Delay& d : {Delay{10.0, 120, 10.0 / 120}, Delay{10.0, 10, 0.18}, Delay{1.0, 100, 0.05},
                           Delay{1.0, 12, 1.0 / 12}, Delay{0.5, 0, 0.18}}) {
        SCOPED_TRACE(::testing::Message() << d.duration << " s, " << d.frames << " frames");
        EXPECT_DOUBLE_EQ(RecordingGeometry::gifFrameDelay(d.duration, d.frames), d.delay);
    }
}

TEST_F(ScreenRecorderServiceTest, StartsAnMP4StreamOfTheDisplayLeavingOutOwnWindows) {
    const auto ownPid = QCoreApplication::applicationPid();
    server.content.windows = {WindowInfo{11, ownPid, {}, {}, QRect(0, 0, 50, 50), 0, true},
                              WindowInfo{12, 4242, {}, {}, QRect(0, 0, 50, 50), 0, true},
                              WindowInfo{13, std::nullopt, {}, {}, QRect(0, 0, 50, 50), 0, true}};
    QSignalSpy stateChanges(&recorder, &ScreenRecorder::recordingStateChanged);
    auto request = this->request();
    request.captureSystemAudio = true;
    ASSERT_NO_THROW(start(request)->get());

    ASSERT_EQ(server.frameStreams.size(), 1u);
    const platform::FrameStreamConfiguration& stream = server.frameStreams.front();
    EXPECT_EQ(stream.sourceRect, display.geometry);
    EXPECT_EQ(stream.outputSize, RecordingGeometry::mp4PixelSize(display.geometry.size(), 1.0));
    EXPECT_EQ(stream.framesPerSecond, 60);
    EXPECT_EQ(stream.queueDepth, 6u);
    EXPECT_TRUE(stream.showsCursor);
    EXPECT_EQ(stream.excludedWindows, std::vector<platform::WindowId>{11});
    EXPECT_TRUE(audio.startedSystemAudio);
    EXPECT_FALSE(audio.startedMicrophone);

    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.activeFormat(), RecordingOutputFormat::mp4);
    EXPECT_TRUE(recorder.activeSystemAudio());
    EXPECT_FALSE(recorder.activeMicrophone());
    EXPECT_GE(stateChanges.count(), 1);
    EXPECT_TRUE(testing::waitUntil([&] { return recorder.elapsedSeconds() > 0.0; }));
}

TEST_F(ScreenRecorderServiceTest, RecordsAnAreaLeavingOutTheGivenWindowsOnly) {
    server.content.windows = {WindowInfo{21, QCoreApplication::applicationPid(), {}, {}, QRect(), 0, true},
                              WindowInfo{22, 4242, {}, {}, QRect(), 0, true}};
    auto request = this->request(RecordingOutputFormat::gif);
    request.localCropRect = QRect(-20, -10, 100, 50);
    request.excludedWindowIDs = {22, 99};
    ASSERT_NO_THROW(start(request)->get());

    ASSERT_EQ(server.frameStreams.size(), 1u);
    const platform::FrameStreamConfiguration& stream = server.frameStreams.front();
    // Only the part of the area on the display is filmed.
    EXPECT_EQ(stream.sourceRect, QRect(display.geometry.topLeft(), QSize(80, 40)));
    EXPECT_EQ(stream.outputSize, QSize(80, 40));
    EXPECT_EQ(stream.framesPerSecond, 12);
    EXPECT_EQ(stream.queueDepth, 4u);
    // The application's own window 21 is filmed; 99, not listed yet (a pill the server has still to
    // map), is left out once it appears.
    EXPECT_EQ(stream.excludedWindows, (std::vector<platform::WindowId>{22, 99}));
}

// From launch the sound server is kept ready for MP4s with the system's audio only, once however
// often asked, and let go when the preferences no longer ask for it (at the next selection) or the
// recorder goes.
TEST_F(ScreenRecorderServiceTest, KeepsTheSoundServerReadyFromLaunchForMP4sWithTheSystemsAudio) {
    struct Case {
        const char* name;
        RecordingOutputFormat format;
        bool systemAudio;
        bool kept;
    };
    for (const Case& each : {Case{"MP4 with the system's audio", RecordingOutputFormat::mp4, true, true},
                             Case{"MP4 without it", RecordingOutputFormat::mp4, false, false},
                             Case{"GIF", RecordingOutputFormat::gif, true, false}}) {
        SCOPED_TRACE(each.name);
        AppPreferences chosen{std::make_shared<InMemorySettingsStore>()};
        chosen.setRecordingFormat(each.format);
        chosen.setRecordSystemAudio(each.systemAudio);
        chosen.setRecordMicrophone(false);
        TestAudioCapture capture;
        {
            ScreenRecorderService service{chosen, &server, &capture};
            for (int launch = 0; launch < 2; ++launch) {
                service.prepareAtLaunch();
                QThreadPool::globalInstance()->waitForDone();
                EXPECT_EQ(capture.keptReady.load(), each.kept ? 1 : 0);
            }
            EXPECT_EQ(capture.readinessRequests.load(), each.kept ? 1 : 0);
            service.prepareToRecord();
            service.cancelPreparation();
            QThreadPool::globalInstance()->waitForDone();
            EXPECT_EQ(capture.keptReady.load(), each.kept ? 1 : 0);
            if (each.kept) {
                chosen.setRecordSystemAudio(false);
                service.prepareToRecord();
                service.cancelPreparation();
                EXPECT_EQ(capture.keptReady.load(), 0) << "still kept ready without the system's audio";
                chosen.setRecordSystemAudio(true);
                service.prepareToRecord();
                service.cancelPreparation();
                QThreadPool::globalInstance()->waitForDone();
                EXPECT_EQ(capture.keptReady.load(), 1) << "not kept ready again with the system's audio";
            }
        }
        EXPECT_EQ(capture.keptReady.load(), 0) << "still kept ready after the recorder went";
    }
}

TEST_F(ScreenRecorderServiceTest, RefusesToStopWhenIdleAndToStartTwice) {
    auto idleStop = stop();
    ASSERT_TRUE(idleStop->errorAs<ScreenRecorderError>());
    EXPECT_EQ(idleStop->errorAs<ScreenRecorderError>()->message(),
              QStringLiteral("No screen recording is currently active."));

    // A second start while the first still waits at the microphone prompt.
    audio.authorization = MicrophoneAuthorization::notDetermined;
    audio.holdPrompt = true;
    auto withMicrophone = request();
    withMicrophone.captureMicrophone = true;
    auto first = testing::watchTask(testing::finished(recorder.startRecording(withMicrophone)));
    auto overlapping = start(request());
    ASSERT_TRUE(overlapping->errorAs<ScreenRecorderError>());
    EXPECT_EQ(overlapping->errorAs<ScreenRecorderError>()->message(),
              QStringLiteral("A screen recording is already in progress."));
    audio.holdPrompt = false;
    ASSERT_TRUE(testing::waitUntil([&] { return first->finished; }));
    ASSERT_NO_THROW(first->get());
    EXPECT_TRUE(recorder.activeMicrophone());
    EXPECT_EQ(server.frameStreams.size(), 1u);

    auto whileRecording = start(request());
    ASSERT_TRUE(whileRecording->errorAs<ScreenRecorderError>());
    EXPECT_EQ(whileRecording->errorAs<ScreenRecorderError>()->kind(), Kind::alreadyRecording);
    EXPECT_TRUE(recorder.isRecording());
}

TEST_F(ScreenRecorderServiceTest, AsksForTheMicrophoneOnlyForMP4AndWhenUndecided) {
    struct Case {
        const char* name;
        RecordingOutputFormat format;
        MicrophoneAuthorization authorization;
        bool answer;
        int prompts;
        bool allowed;
    };
    using F = RecordingOutputFormat;
    using A = MicrophoneAuthorization;
    for (const Case& c : {Case{"granted", F::mp4, A::authorized, false, 0, true},
                          Case{"denied", F::mp4, A::denied, true, 0, false},
                          Case{"prompt yes", F::mp4, A::notDetermined, true, 1, true},
                          Case{"prompt no", F::mp4, A::notDetermined, false, 1, false},
                          Case{"gif", F::gif, A::notDetermined, true, 0, false}}) {
        SCOPED_TRACE(c.name);
        TestDisplayServer server;
        server.content.displays = {display};
        TestAudioCapture audio;
        audio.authorization = c.authorization;
        audio.promptAnswer = c.answer;
        ScreenRecorderService recorder(preferences, &server, &audio);
        auto request = this->request(c.format);
        request.captureSystemAudio = true;
        request.captureMicrophone = true;
        ASSERT_NO_THROW(testing::runTask(testing::finished(recorder.startRecording(request)))->get());
        EXPECT_EQ(audio.authorizationPrompts, c.prompts);
        EXPECT_EQ(recorder.activeMicrophone(), c.allowed);
        EXPECT_EQ(recorder.activeSystemAudio(), c.format == F::mp4);
        EXPECT_EQ(audio.starts, c.format == F::mp4 ? 1 : 0);
        EXPECT_EQ(audio.startedMicrophone, c.allowed);
    }
}

TEST_F(ScreenRecorderServiceTest, AnMP4WithoutFramesIsRemovedAndReported) {
    ASSERT_NO_THROW(start(request())->get());
    // Idle frames show nothing new and are never written.
    ASSERT_TRUE(server.deliverFrame(VideoFrame{filled(Qt::red), clock, FrameStatus::idle}));
    auto outcome = stop();
    ASSERT_TRUE(outcome->errorAs<ScreenRecorderError>());
    EXPECT_EQ(outcome->errorAs<ScreenRecorderError>()->message(),
              QStringLiteral("No video frames were captured."));
    EXPECT_EQ(savedFiles(), QStringList());
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(ScreenRecorderServiceTest, AFailedStartLeavesNoFileAndNoState) {
    server.frameStreamStartFailure = QStringLiteral("The X server refused.");
    auto request = this->request();
    request.captureSystemAudio = true;
    auto outcome = start(request);
    ASSERT_TRUE(outcome->errorAs<SystemError>());
    EXPECT_EQ(outcome->errorAs<SystemError>()->message(), QStringLiteral("The X server refused."));
    EXPECT_EQ(savedFiles(), QStringList());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(server.frameStreamRunning);
    EXPECT_FALSE(audio.running);
    // Nothing was left half started: the next start runs.
    ASSERT_NO_THROW(start(this->request())->get());
}

TEST_F(ScreenRecorderServiceTest, AnAudioSourceThatWillNotOpenIsLeftOutAndTheRecordingGoesOn) {
    struct Case {
        const char* name;
        bool systemAudioOpens, microphoneOpens;
    };
    for (const Case& c : {Case{"no sound server", false, false}, Case{"no microphone", true, false},
                          Case{"no monitor", false, true}}) {
        SCOPED_TRACE(c.name);
        audio.systemAudioOpens = c.systemAudioOpens;
        audio.microphoneOpens = c.microphoneOpens;
        auto request = this->request();
        request.captureSystemAudio = true;
        request.captureMicrophone = true;
        ASSERT_NO_THROW(start(request)->get());
        EXPECT_TRUE(recorder.isRecording());
        EXPECT_EQ(recorder.activeSystemAudio(), c.systemAudioOpens);
        EXPECT_EQ(recorder.activeMicrophone(), c.microphoneOpens);
        deliverFrames(1);
        for (int chunk = 0; chunk < 20 && audio.handler; ++chunk) {
            const platform::MediaTime time = clock + chunk * 20'000;
            if (c.systemAudioOpens)
                audio.handler(sine(440, chunk * 960, 960, time), SampleOutputType::audio);
            if (c.microphoneOpens)
                audio.handler(sine(1000, chunk * 960, 960, time), SampleOutputType::microphone);
        }
        deliverFrames(20);
        const RecordingResult result = stop()->get();
        EXPECT_EQ(result.capturedSystemAudio, c.systemAudioOpens);
        EXPECT_EQ(result.capturedMicrophone, c.microphoneOpens);
        // The movie holds a track for each source that was captured, and none for the others.
        const QStringList types = streamTypes(result.fileURL.toLocalFile());
        EXPECT_EQ(types.count(QStringLiteral("audio")), c.systemAudioOpens || c.microphoneOpens ? 1 : 0)
            << types.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(types.count(QStringLiteral("video")), 1);
        QFile::remove(result.fileURL.toLocalFile());
    }
}

TEST_F(ScreenRecorderServiceTest, WithoutASoundServerTheDefaultMP4IsRecordedSilent) {
    // The session's own audio capture, pointed at a server that is not there.
    const testing::ScopedVariable noServer(
        "PULSE_SERVER",
        QFile::encodeName(QStringLiteral("unix:") + folder.filePath(QStringLiteral("no-server"))));
    ScreenRecorderService session(preferences, &server);
    auto request = this->request();
    request.captureSystemAudio = true;
    request.captureMicrophone = true;
    auto started = testing::runTask(testing::finished(session.startRecording(request)));
    ASSERT_NO_THROW(started->get());
    EXPECT_FALSE(session.activeSystemAudio());
    EXPECT_FALSE(session.activeMicrophone());
    deliverFrames(10);
    const RecordingResult result = testing::runTask(session.stopRecording())->get();
    EXPECT_FALSE(result.capturedSystemAudio);
    EXPECT_FALSE(result.capturedMicrophone);
    EXPECT_TRUE(QFileInfo(result.fileURL.toLocalFile()).isFile());
}

TEST_F(ScreenRecorderServiceTest, ASoundServerThatNeverAnswersHoldsUpNeitherTheAppNorThePicture) {
    testing::SilentSoundServer silent;
    ASSERT_TRUE(silent.isListening());
    const testing::ScopedVariable pointed("PULSE_SERVER", QFile::encodeName(silent.address()));
    ScreenRecorderService session(preferences, &server);
    auto request = this->request();
    request.captureSystemAudio = true;
    request.captureMicrophone = true;

    // The media module is open, as the record command has it opened while the user selects.
    ASSERT_NO_THROW(platform::MediaModule::shared());
    // The longest the event loop stood still while the start ran, seen by a timer of 10 ms. The
    // bound is no measure of speed: a start that waits for the server on this thread stops the
    // loop for as long as the server keeps quiet (half a minute).
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    ticker.start();
    sinceTick.start();
    auto started = testing::runTask(testing::finished(session.startRecording(request)));
    longestPause = std::max(longestPause, sinceTick.elapsed());
    ticker.stop();
    ASSERT_NO_THROW(started->get());
    RecordProperty("longestPauseMilliseconds", int(longestPause));
    EXPECT_GT(silent.accepted(), 0) << "the recorder never asked the server";
    EXPECT_LT(longestPause, 1000) << "the event loop stood still for " << longestPause << " ms";

    // The picture alone, as without any server, and said so.
    EXPECT_TRUE(session.isRecording());
    EXPECT_FALSE(session.activeSystemAudio());
    EXPECT_FALSE(session.activeMicrophone());
    deliverFrames(10);
    const RecordingResult result = testing::runTask(session.stopRecording())->get();
    EXPECT_FALSE(result.capturedSystemAudio);
    EXPECT_FALSE(result.capturedMicrophone);
    EXPECT_EQ(streamTypes(result.fileURL.toLocalFile()), QStringList{QStringLiteral("video")});
}

TEST_F(ScreenRecorderServiceTest, AStopDuringASlowStreamStartEndsTheRecordingWhereTheUserStopped) {
    // The stream's start holds until the app has handled a Stop given while it is held: the app
    // can do so only when the start leaves its event loop running meanwhile.
    std::promise<void> stopHandled;
    std::shared_future<void> gate = stopHandled.get_future().share();
    std::atomic<bool> inStart = false;
    std::atomic<bool> startWaited = false;
    server.frameStreamStarting = [gate, &inStart, &startWaited] {
        inStart = true;
        startWaited = gate.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    const platform::MediaTime stoppedAt = clock + 100'000;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!inStart)
            return;
        poll.stop();
        recorder.endAt(stoppedAt);
        stopHandled.set_value();
    });
    poll.start();
    auto request = this->request();
    request.startedAt = clock;
    ASSERT_NO_THROW(start(request)->get());
    EXPECT_TRUE(startWaited) << "the stream's start held up the app";

    deliverFrames(10);
    const RecordingResult result = stop()->get();
    EXPECT_DOUBLE_EQ(result.duration, 0.1);
    // Only the pictures up to the Stop (at 100 ms) are in the file, the last one held a few
    // milliseconds more; the stream went on to 180 ms.
    const std::vector<testing::MovieFrame> frames =
        testing::movieFrames(result.fileURL.toLocalFile(), QRect(0, 0, 8, 8));
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back().time, 0.1);
    EXPECT_LT(frames.back().time, 0.11);
}

TEST_F(ScreenRecorderServiceTest, AStopPressedBeforeItIsHandledEndsTheRecordingAtThePress) {
    for (const auto format : {RecordingOutputFormat::mp4, RecordingOutputFormat::gif}) {
        SCOPED_TRACE(int(format));
        auto request = this->request(format);
        request.startedAt = clock;
        ASSERT_NO_THROW(start(request)->get());
        // Frames at 0, 20, ... 80 ms; the user pressed Stop at 50 ms, handled only now.
        deliverFrames(5);
        // A moment from before the recording is no stop of it.
        recorder.endAt(*request.startedAt - 1000);
        recorder.endAt(*request.startedAt + 50'000);
        // Nor is what the stream takes until the stop runs.
        deliverFrames(5);
        EXPECT_TRUE(recorder.isRecording());
        const RecordingResult result = stop()->get();
        EXPECT_DOUBLE_EQ(result.duration, 0.05);
        if (format == RecordingOutputFormat::gif) {
            // The frames are still in hand: those after the press go.
            testing::GifPlayingTime gif;
            ASSERT_NO_FATAL_FAILURE(testing::GifPlayingTime::read(result.fileURL.toLocalFile(), gif));
            EXPECT_EQ(gif.frames, 3);
            EXPECT_LT(gif.seconds, 0.13);
        } else {
            // The writer has encoded what came before the stop was handled (to 80 ms, its last
            // picture held a few milliseconds more); nothing after it (from 100 ms).
            const std::vector<testing::MovieFrame> frames =
                testing::movieFrames(result.fileURL.toLocalFile(), QRect(0, 0, 8, 8));
            ASSERT_FALSE(frames.empty());
            EXPECT_LT(frames.back().time, 0.09);
        }
    }

    // Only a moment from within the recording ends it early.
    auto request = this->request();
    request.startedAt = clock;
    ASSERT_NO_THROW(start(request)->get());
    deliverFrames(3);
    recorder.endAt(*request.startedAt - 1000);
    EXPECT_GT(stop()->get().duration, 1.0);
}

TEST_F(ScreenRecorderServiceTest, ASaveFolderDeletedWhileRecordingEndsItAndKeepsTheMovieInTheCache) {
    QTemporaryDir cacheHome;
    const testing::ScopedVariable cacheVariable("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    ASSERT_NO_THROW(start(request())->get());
    deliverFrames(5);
    QSignalSpy failed(&recorder, &ScreenRecorder::writingFailed);
    ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("Recordings"))).removeRecursively());
    // Nobody pressed Stop: the recorder says so itself, within a tick of its clock.
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(recorder.isRecording());
    auto outcome = stop();
    ASSERT_TRUE(outcome->finished);
    ASSERT_FALSE(outcome->error);
    EXPECT_FALSE(recorder.isRecording());
    // Where a GIF whose folder refuses it goes, under the name it was to have; the user learns why.
    const RecordingResult result = outcome->get();
    const QString fallback = cacheHome.filePath(QStringLiteral("Vantorell"));
    EXPECT_EQ(result.fallbackFolder, fallback);
    EXPECT_EQ(result.stoppedEarlyBecause, RecordingFinisher::saveFolderGone());
    const QFileInfo file(result.fileURL.toLocalFile());
    EXPECT_EQ(file.absolutePath(), fallback);
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Vantorell-Recording-")));
    EXPECT_EQ(QDir(fallback).entryList(QDir::Files | QDir::Hidden), QStringList{file.fileName()});
    const std::vector<double> frames =
        testing::videoStreamTimes(file.filePath(), QStringLiteral("packet=pts_time"));
    EXPECT_GE(frames.size(), 5u);
    EXPECT_TRUE(result.thumbnail.has_value());
}

TEST_F(ScreenRecorderServiceTest, AFolderThatCannotTakeFilesStopsTheStartInTheSystemsWords) {
    // Not even root may make files in /sys.
    for (const auto format : {RecordingOutputFormat::mp4, RecordingOutputFormat::gif}) {
        SCOPED_TRACE(int(format));
        auto request = this->request(format);
        request.saveFolder = QStringLiteral("/sys");
        auto outcome = start(request);
        ASSERT_TRUE(outcome->errorAs<SystemError>());
        EXPECT_TRUE(outcome->errorAs<SystemError>()->message().startsWith(
            QString::fromLocal8Bit(std::strerror(EACCES))))
            << outcome->errorAs<SystemError>()->message().toStdString();
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(server.frameStreamRunning);
    }
}

TEST_F(ScreenRecorderServiceTest, AGIFOfAStillPictureLastsUntilTheStop) {
    // Two changes, then three seconds in which the stream sees nothing new, all on the frames' clock.
    auto gif = request(RecordingOutputFormat::gif);
    gif.startedAt = clock;
    ASSERT_NO_THROW(start(gif)->get());
    deliverFrames(2);
    const platform::MediaTime firstFrame = clock - 2 * 20'000;
    for (int tick = 0; tick < 36; ++tick) {
        ASSERT_TRUE(server.deliverFrame(VideoFrame{filled(Qt::black), clock, FrameStatus::idle}));
        clock += 83'333;
    }
    const double recorded = double(clock - 83'333 - firstFrame) / 1e6;
    // The user stops as the last of them is taken, on the frames' clock.
    recorder.endAt(clock - 83'333);
    const RecordingResult result = stop()->get();

    testing::GifPlayingTime played;
    ASSERT_NO_FATAL_FAILURE(testing::GifPlayingTime::read(result.fileURL.toLocalFile(), played));
    ASSERT_EQ(played.frames, 2);
    EXPECT_NEAR(played.seconds, recorded, 0.02);
}

TEST_F(ScreenRecorderServiceTest, StopFinishesTheMP4AndKeepsFormatAndElapsedTime) {
    auto request = this->request();
    request.captureSystemAudio = true;
    request.captureMicrophone = true;
    ASSERT_NO_THROW(start(request)->get());
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.elapsedSeconds() > 0.0; }));
    deliverFrames(1);
    for (int chunk = 0; chunk < 30; ++chunk) {
        const platform::MediaTime time = 10'000'000 + chunk * 20'000;
        audio.handler(sine(440, chunk * 960, 960, time), SampleOutputType::audio);
        audio.handler(sine(1000, chunk * 960, 960, time), SampleOutputType::microphone);
    }
    deliverFrames(15);
    // The stream ended by itself (a display went away); what it delivered is still finished.
    server.frameStreamEnded = true;

    auto outcome = stop();
    ASSERT_TRUE(outcome->finished);
    const RecordingResult result = outcome->get();
    EXPECT_EQ(result.format, RecordingOutputFormat::mp4);
    EXPECT_TRUE(QFileInfo(result.fileURL.toLocalFile()).isFile());
    EXPECT_TRUE(result.fileURL.toLocalFile().endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(QFileInfo(result.fileURL.toLocalFile())
                    .fileName()
                    .startsWith(QStringLiteral("Vantorell-Recording-")));
    ASSERT_TRUE(result.thumbnail);
    EXPECT_FALSE(result.thumbnail->isNull());
    EXPECT_TRUE(result.capturedSystemAudio);
    EXPECT_TRUE(result.capturedMicrophone);
    EXPECT_GT(result.duration, 0.0);
    // Only the finished movie is left: no hidden copy of the mix.
    EXPECT_EQ(savedFiles(), QStringList{QFileInfo(result.fileURL.toLocalFile()).fileName()});

    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.activeSystemAudio());
    EXPECT_FALSE(recorder.activeMicrophone());
    EXPECT_EQ(recorder.activeFormat(), RecordingOutputFormat::mp4);
    EXPECT_GT(recorder.elapsedSeconds(), 0.0);
    EXPECT_FALSE(server.frameStreamRunning);
    EXPECT_FALSE(audio.running);
}

TEST_F(ScreenRecorderServiceTest, AGIFRecordingWritesItsCompleteFramesWithTheFirstAsThumbnail) {
    ASSERT_NO_THROW(start(request(RecordingOutputFormat::gif))->get());
    EXPECT_EQ(recorder.activeFormat(), RecordingOutputFormat::gif);
    deliverFrames(6);
    ASSERT_TRUE(server.deliverFrame(VideoFrame{filled(Qt::black), clock, FrameStatus::idle}));

    const RecordingResult result = stop()->get();
    EXPECT_EQ(result.format, RecordingOutputFormat::gif);
    EXPECT_FALSE(result.capturedSystemAudio);
    EXPECT_FALSE(result.capturedMicrophone);
    ASSERT_TRUE(result.thumbnail);
    EXPECT_EQ(result.thumbnail->pixel(0, 0), QColor::fromHsv(0, 200, 200).rgb());
    QImageReader reader(result.fileURL.toLocalFile());
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    EXPECT_EQ(reader.imageCount(), 6);
    EXPECT_EQ(reader.size(), QSize(64, 48));
    EXPECT_EQ(recorder.activeFormat(), RecordingOutputFormat::gif);
}

TEST_F(ScreenRecorderServiceTest, AGIFTheSaveFolderCannotTakeIsKeptInTheCacheFolder) {
    enum class Fault { fullDisk, fileInThePlaceOfTheFolder };
    // Where the cache folder is, or what stands in its place.
    enum class Cache { ownDisk, onTheFullDisk, underAFile, aLink, someoneElses };
    // Where a fresh private folder is made when the cache folder will not do.
    enum class Fresh { inTheCache, inTheRuntimeFolder, nowhere };
    struct Case {
        const char* name;
        Fault fault;
        Cache cache;
        Fresh fresh;
    };
    const Case cases[] = {
        {"the save folder's disk fills up", Fault::fullDisk, Cache::ownDisk, Fresh::nowhere},
        {"a file takes the save folder's place", Fault::fileInThePlaceOfTheFolder, Cache::ownDisk,
         Fresh::nowhere},
        {"the cache folder is a link", Fault::fileInThePlaceOfTheFolder, Cache::aLink, Fresh::inTheCache},
        {"the cache folder is someone else's", Fault::fileInThePlaceOfTheFolder, Cache::someoneElses,
         Fresh::inTheCache},
        {"the cache folder cannot be made", Fault::fileInThePlaceOfTheFolder, Cache::underAFile,
         Fresh::inTheRuntimeFolder},
        {"the cache is on the same full disk", Fault::fullDisk, Cache::onTheFullDisk, Fresh::nowhere},
        {"the cache is on the same full disk, the runtime folder is not", Fault::fullDisk,
         Cache::onTheFullDisk, Fresh::inTheRuntimeFolder},
        {"nothing can be made", Fault::fileInThePlaceOfTheFolder, Cache::underAFile, Fresh::nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testing::SmallFileSystem> disk;
        const QTemporaryDir saveHome;
        QString saveFolder = saveHome.filePath(QStringLiteral("Recordings"));
        if (c.fault == Fault::fullDisk || c.cache == Cache::onTheFullDisk) {
            disk.emplace(3 * 1024 * 1024);
            if (!disk->mounted()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.name, qPrintable(disk->error()));
                continue;
            }
            saveFolder = disk->filePath(QStringLiteral("Recordings"));
        }
        ASSERT_TRUE(QDir().mkpath(saveFolder));
        QTemporaryDir cacheHome;
        QString cacheRoot = cacheHome.path();
        QFile plain(cacheHome.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString unusable = plain.fileName() + QStringLiteral("/runtime");
        if (c.cache == Cache::onTheFullDisk)
            cacheRoot = disk->filePath(QStringLiteral("cache"));
        else if (c.cache == Cache::underAFile)
            cacheRoot = plain.fileName() + QStringLiteral("/cache");
        const QString fallback = cacheRoot + QStringLiteral("/Vantorell");
        // What stands where the cache folder goes must stay as it is.
        QTemporaryDir elsewhere;
        if (c.cache == Cache::aLink) {
            ASSERT_TRUE(QFile::link(elsewhere.path(), fallback));
        } else if (c.cache == Cache::someoneElses) {
            ASSERT_TRUE(QDir().mkdir(fallback));
            if (::chown(QFile::encodeName(fallback).constData(), 4321, 4321) != 0) {
                std::printf("[ SKIPPED  ] %s: cannot give a folder away\n", c.name);
                continue;
            }
        }
        QTemporaryDir runtimeHome;
        const testing::ScopedVariable cacheVariable("XDG_CACHE_HOME", QFile::encodeName(cacheRoot));
        const testing::ScopedVariable runtimeVariable(
            "XDG_RUNTIME_DIR",
            QFile::encodeName(c.fresh == Fresh::inTheRuntimeFolder ? runtimeHome.path() : unusable));
        const testing::ScopedVariable temporaryVariable("TMPDIR", QFile::encodeName(unusable));
        ASSERT_EQ(RecordingFallbackFolder::path(), fallback);

        auto request = this->request(RecordingOutputFormat::gif);
        request.saveFolder = saveFolder;
        ASSERT_NO_THROW(start(request)->get());
        for (quint32 frame = 0; frame < 6; ++frame) {
            ASSERT_TRUE(
                server.deliverFrame(VideoFrame{noise(QSize(320, 240), frame), clock, FrameStatus::complete}));
            clock += 83'333;
        }
        // While the user records, the folder stops taking files.
        int code = 0;
        if (c.fault == Fault::fullDisk) {
            ASSERT_TRUE(disk->leaveFree(16 * 1024));
            code = ENOSPC;
        } else {
            ASSERT_TRUE(QDir(saveFolder).removeRecursively());
            QFile inThePlace(saveFolder);
            ASSERT_TRUE(inThePlace.open(QIODevice::WriteOnly));
            code = ENOTDIR;
        }

        auto outcome = stop();
        ASSERT_TRUE(outcome->finished);
        EXPECT_TRUE(QDir(saveFolder).entryList({QStringLiteral("*.gif")}, QDir::Files).isEmpty());
        const bool kept = c.cache == Cache::ownDisk || c.fresh != Fresh::nowhere;
        if (kept) {
            ASSERT_FALSE(outcome->error) << c.name;
            const RecordingResult result = outcome->get();
            const QFileInfo file(result.fileURL.toLocalFile());
            // The folder the toast names is the one the file is in.
            EXPECT_EQ(file.absolutePath(), result.fallbackFolder);
            if (c.cache == Cache::ownDisk) {
                EXPECT_EQ(result.fallbackFolder, fallback);
            } else {
                // A folder of its own, never the refused one.
                const QString base = c.fresh == Fresh::inTheCache ? cacheRoot : runtimeHome.path();
                EXPECT_TRUE(result.fallbackFolder.startsWith(base + QStringLiteral("/Vantorell-")))
                    << result.fallbackFolder.toStdString();
            }
            EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Vantorell-Clip-")));
            EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".gif")));
            testing::GifPlayingTime gif;
            ASSERT_NO_FATAL_FAILURE(testing::GifPlayingTime::read(file.filePath(), gif));
            EXPECT_EQ(gif.frames, 6);
            // Only the user may look into it: recordings are as private as the screen.
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(result.fallbackFolder).constData(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_uid, ::geteuid());
            EXPECT_EQ(status.st_mode & 07777, 0700u);
            EXPECT_EQ(QDir(result.fallbackFolder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{file.fileName()});
            // A fresh folder that could not take it is not left behind.
            if (c.fresh == Fresh::inTheRuntimeFolder) {
                EXPECT_TRUE(QDir(cacheRoot).entryList({QStringLiteral("Vantorell-*")}, QDir::Dirs).isEmpty());
            }
        } else {
            // Nothing could be written: that the recording is gone, and the save folder's reason in
            // the system's words.
            ASSERT_TRUE(outcome->errorAs<SystemError>());
            EXPECT_EQ(outcome->errorAs<SystemError>()->message(),
                      QStringLiteral("The GIF recording is lost: no folder could take it. ") +
                          SystemError::fromErrno(code, saveFolder).message());
            EXPECT_TRUE(QDir(fallback).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
        // The link and the other user's folder are refused, not written through.
        if (c.cache == Cache::aLink) {
            EXPECT_TRUE(QFileInfo(fallback).isSymLink());
            EXPECT_TRUE(
                QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        } else if (c.cache == Cache::someoneElses) {
            EXPECT_TRUE(QDir(fallback).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }
        EXPECT_FALSE(recorder.isRecording());
    }
}

TEST_F(ScreenRecorderServiceTest, AGIFWithoutCompleteFramesWritesNothing) {
    ASSERT_NO_THROW(start(request(RecordingOutputFormat::gif))->get());
    ASSERT_TRUE(server.deliverFrame(VideoFrame{filled(Qt::black), clock, FrameStatus::idle}));
    auto outcome = stop();
    ASSERT_TRUE(outcome->errorAs<ScreenRecorderError>());
    EXPECT_EQ(outcome->errorAs<ScreenRecorderError>()->kind(), Kind::noFramesCaptured);
    EXPECT_EQ(savedFiles(), QStringList());
}

TEST_F(ScreenRecorderServiceTest, QuittingFinishesTheRunningRecording) {
    ASSERT_NO_THROW(start(request())->get());
    deliverFrames(3);
    auto outcome = testing::runTask(testing::finished(recorder.finishRecording()));
    ASSERT_NO_THROW(outcome->get());
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_EQ(savedFiles().size(), 1);
    EXPECT_TRUE(savedFiles().front().endsWith(QStringLiteral(".mp4")));
}

} // namespace
} // namespace vantorell
