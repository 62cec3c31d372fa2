// What a screen recording's start costs the user: how long the GUI thread is blocked, and how long
// after the start the recording's first picture shows the screen. The recorder service is started as
// the record command starts it, on a private 1920x1080 Xvfb with forty windows, a bar-code clock of the
// bench's own (see ScreenClock) and Qt's own connection up, for the whole display and a 1280x720 area,
// without sound and with system audio and microphone asked of a sound server that accepts and never
// answers. First the first recording of a process, the media module not yet opened (each a fresh child
// process of this bench); then later ones, the module opened as the command opens it while the user
// selects. Blocked is how late a 10 ms precise timer on the event loop fired (its gap less its
// period): the longest over the start, until the recording runs. First frame - start is the clock in
// the file's first picture less the moment the start was asked for. Each start is followed by a short
// recording and its stop. Then the parts of a start, each timed on its own on this thread. Prints
// figures; passes or fails on nothing.
//
//   bench_recorder_start        five starts per case
//   bench_recorder_start 10     ten

#include "EventLoopWait.h"
#include "MediaProbe.h"
#include "Platform/DisplayServer.h"
#include "Platform/FrameStream.h"
#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"
#include "ScreenClock.h"
#include "SilentSoundServer.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace vantorell;

namespace {

// A desktop's worth of other windows, which the content query lists.
xcb_connection_t* openWindows(const QByteArray& display) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c))
        return c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < 40; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t values[] = {screen->white_pixel - std::uint32_t(i) * 0x030201u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t((i * 41) % 1500),
                          std::int16_t((i * 23) % 800), 400, 280, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, window);
    }
    xcb_flush(c);
    return c;
}

// Where the clock sits: inside both recorded areas.
const QPoint kClockPlace(160, 140);

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Start {
    // Milliseconds: the longest block of the GUI thread, and the first picture after the start.
    double blocked = -1.0;
    double firstFrame = NAN;
};

// The milliseconds after `asked` that the clock in the first picture of `file` shows; the recording
// is of `recorded` (device pixels) at the file's size.
double firstFrameAfter(const QString& file, qint64 asked, const QRect& recorded) {
    const QJsonObject video = testing::probedStream(testing::probeMedia(file), QStringLiteral("video"));
    const QSize size(video.value(QStringLiteral("width")).toInt(),
                     video.value(QStringLiteral("height")).toInt());
    if (size.isEmpty())
        return NAN;
    const double scale = double(size.width()) / recorded.width();
    const QRect place = QRectF(QPointF(kClockPlace - recorded.topLeft()) * scale,
                               QSizeF(testing::ScreenClock::size()) * scale)
                            .toAlignedRect() &
                        QRect(QPoint(0, 0), size);
    const std::vector<testing::MovieFrame> frames = testing::movieFrames(file, place);
    if (frames.empty())
        return NAN;
    const auto shown = testing::ScreenClock::read(frames.front().picture,
                                                  QRectF(QPointF(0, 0), QSizeF(place.size())), asked);
    return shown ? double(*shown - asked) : NAN;
}

// One start as the record command makes it, a short recording and its stop; the file is read and
// removed. A negative block when the start failed.
Start timedStart(ScreenRecorderService& recorder, const ScreenRecorder::StartRequest& prepared) {
    ScreenRecorder::StartRequest request = prepared;
    Start result;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    constexpr qint64 period = 10;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(int(period));
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    const qint64 asked = testing::ScreenClock::now();
    request.startedAt = platform::steadyClockMicroseconds();
    ticker.start();
    sinceTick.start();
    auto started = testing::runTask(testing::finished(recorder.startRecording(request)));
    longest = std::max(longest, sinceTick.elapsed());
    ticker.stop();
    try {
        started->get();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        return result;
    }
    result.blocked = double(std::max<qint64>(longest - period, 0));
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    auto stop = testing::runTask(recorder.stopRecording());
    try {
        const QString file = stop->get().fileURL.toLocalFile();
        const QRect recorded = request.localCropRect ? *request.localCropRect : QRect(0, 0, 1920, 1080);
        result.firstFrame = firstFrameAfter(file, asked, recorded);
        QFile::remove(file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stop failed: %s\n", error.what());
        result.blocked = -1.0;
    }
    return result;
}

ScreenRecorder::StartRequest requestFor(const QString& saveFolder, QSize area, bool withSound) {
    ScreenRecorder::StartRequest request;
    request.screen = QGuiApplication::primaryScreen();
    request.saveFolder = saveFolder;
    request.format = RecordingOutputFormat::mp4;
    request.captureSystemAudio = withSound;
    request.captureMicrophone = withSound;
    if (area != request.screen->geometry().size())
        request.localCropRect = QRect(QPoint(100, 80), area);
    return request;
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A window of the app's own on screen, as the recording pill is, which the service leaves out.
void showPill(QWidget& pill) {
    pill.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    pill.setGeometry(QRect(730, 980, 460, 52));
    pill.show();
    testing::waitUntil([&] { return pill.windowHandle() && pill.windowHandle()->isExposed(); },
                       std::chrono::seconds(10));
}

// The child's part: one first start of a process, the media module not yet opened, on the display
// and sound server the parent set up. Prints "blocked firstFrame".
int firstStartOfAProcess(int argc, char** argv, const QString& saveFolder, int width, int height,
                         bool withSound) {
    QApplication app(argc, argv);
    QWidget pill;
    showPill(pill);
    // The app's connection to the display server is up long before: the selection overlay that
    // comes before every recording asks it for the displays.
    platform::DisplayServer::shared().displays();
    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    ScreenRecorderService recorder(preferences);
    const Start start = timedStart(recorder, requestFor(saveFolder, QSize(width, height), withSound));
    std::printf("%.1f %.1f\n", start.blocked, start.firstFrame);
    return start.blocked < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && std::strcmp(argv[1], "--first-start") == 0)
        return firstStartOfAProcess(1, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                                    std::atoi(argv[4]), std::strcmp(argv[5], "1") == 0);
    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    testing::XvfbServer xvfb(QStringLiteral("1920x1080x24"));
    if (!xvfb.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(xvfb.error()));
        return 1;
    }
    const QByteArray display = xvfb.displayName().toLocal8Bit();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    xcb_connection_t* windows = openWindows(display);
    QProcess clock;
    clock.start(QStringLiteral(VANTORELL_CLOCK_WINDOW_PATH),
                {QString::number(kClockPlace.x()), QString::number(kClockPlace.y())});
    clock.waitForStarted(10000);
    testing::waitUntil(
        [&] {
            clock.waitForReadyRead(20);
            return clock.readAllStandardOutput().contains("ready");
        },
        std::chrono::seconds(20));
    QApplication app(argc, argv);
    QWidget pill;
    showPill(pill);

    QTemporaryDir folder;
    const QString saveFolder = folder.filePath(QStringLiteral("Recordings"));
    QDir().mkpath(saveFolder);
    testing::SilentSoundServer silent;

    std::printf("%-34s %-10s %12s %12s %22s\n", "case", "area", "blocked ms", "longest ms",
                "first frame - start ms");
    const auto report = [](const char* name, QSize area, const std::vector<Start>& starts) {
        std::vector<double> blocked, first;
        for (const Start& start : starts) {
            blocked.push_back(start.blocked);
            first.push_back(start.firstFrame);
        }
        std::printf("%-34s %-10s %12.1f %12.1f %22.1f\n", name,
                    qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())), median(blocked),
                    blocked.empty() ? NAN : *std::max_element(blocked.begin(), blocked.end()), median(first));
        std::fflush(stdout);
    };

    // The first recording of a process: each a child of its own, on this display and sound server.
    for (const bool withSound : {false, true}) {
        for (const QSize area : {QSize(1920, 1080), QSize(1280, 720)}) {
            std::vector<Start> starts;
            for (int round = 0; round < rounds; ++round) {
                QProcess child;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                if (withSound)
                    environment.insert(QStringLiteral("PULSE_SERVER"), silent.address());
                else
                    environment.remove(QStringLiteral("PULSE_SERVER"));
                child.setProcessEnvironment(environment);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--first-start"), saveFolder, QString::number(area.width()),
                             QString::number(area.height()),
                             withSound ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("-")});
                // The silent server keeps answering while the child waits on it.
                testing::waitUntil([&] { return child.state() == QProcess::NotRunning; },
                                   std::chrono::seconds(120));
                const QStringList figures =
                    QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
                if (child.exitCode() != 0 || figures.size() != 2) {
                    std::fprintf(stderr, "a first start failed\n");
                    continue;
                }
                starts.push_back({figures[0].toDouble(), figures[1].toDouble()});
            }
            report(withSound ? "first, silent sound server" : "first, no sound", area, starts);
        }
    }

    // Later ones: the module opened while the user selects, the display server's connection up.
    platform::DisplayServer::shared().displays();
    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    for (const bool withSound : {false, true}) {
        // Each case has its own service, whose audio capture connects as the app's does.
        if (withSound)
            qputenv("PULSE_SERVER", QFile::encodeName(silent.address()));
        else
            qunsetenv("PULSE_SERVER");
        ScreenRecorderService recorder(preferences);
        recorder.prepareToRecord();
        testing::waitUntil([] { return false; }, std::chrono::milliseconds(1000));
        for (const QSize area : {QSize(1920, 1080), QSize(1280, 720)}) {
            std::vector<Start> starts;
            for (int round = 0; round < rounds; ++round) {
                const Start start = timedStart(recorder, requestFor(saveFolder, area, withSound));
                if (start.blocked < 0)
                    return 1;
                starts.push_back(start);
            }
            report(withSound ? "later, silent sound server" : "later, no sound", area, starts);
        }
    }

    // The parts, each on this thread, the median of the rounds (whole display).
    std::vector<double> content, probe, writer, stream;
    for (int round = 0; round < rounds; ++round) {
        content.push_back(millisecondsOf([] { platform::DisplayServer::shared().desktopContent(); }));
        probe.push_back(millisecondsOf([&] {
            QByteArray name = QFile::encodeName(QDir(saveFolder).filePath(QStringLiteral(".probe-XXXXXX")));
            const int descriptor = ::mkstemp(name.data());
            if (descriptor >= 0) {
                ::close(descriptor);
                ::unlink(name.constData());
            }
        }));
        std::shared_ptr<platform::MovieWriter> movie;
        const QString path = QDir(saveFolder).filePath(QStringLiteral("part.mp4"));
        writer.push_back(millisecondsOf([&] {
            QString failure;
            movie =
                platform::MediaModule::shared().openMovieWriter(path, 1920, 1080, std::nullopt, 60, failure);
        }));
        platform::FrameStreamConfiguration configuration;
        configuration.sourceRect = QRect(0, 0, 1920, 1080);
        configuration.outputSize = QSize(1920, 1080);
        std::unique_ptr<platform::FrameStream> frames;
        stream.push_back(millisecondsOf([&] {
            frames =
                platform::DisplayServer::shared().makeFrameStream(configuration, [](platform::VideoFrame) {});
            frames->start();
        }));
        frames->stop();
        frames.reset();
        movie.reset();
        QFile::remove(path);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("\nparts of a start (median ms): content query %.1f, folder probe %.2f, MP4 writer %.1f, "
                "frame stream set-up and start %.1f\n",
                median(content), median(probe), median(writer), median(stream));
    xcb_disconnect(windows);
    clock.kill();
    clock.waitForFinished(5000);
    return 0;
}
