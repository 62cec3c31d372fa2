// How long the GUI thread stands still while a screen recording starts: the recorder service
// started as the record command starts it (the media module already open, as the command opens
// it while the user selects, and the display server's connection up), on a private 1920x1080 Xvfb with forty
// windows and Qt's own connection to it, for the whole display and a 1280x720 area, without sound and with
// system audio and microphone asked of a sound server that accepts and never answers. A 10 ms timer on the
// event loop sees the longest pause from the start command until the recording runs; each start is followed
// by a short recording and its stop. Then the parts of a start, each timed on its own on this thread: the
// desktop content query, the save folder's probe, the MP4 writer's opening (file and encoder) and the frame
// stream's set-up and start. Prints figures; passes or fails on nothing.
//
//   bench_recorder_start        five starts per case
//   bench_recorder_start 10     ten

#include "EventLoopWait.h"
#include "Platform/DisplayServer.h"
#include "Platform/FrameStream.h"
#include "Platform/MediaModule.h"
#include "Platform/MovieWriter.h"
#include "SilentSoundServer.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct Pauses {
    std::vector<double> longest;

    void add(double milliseconds) { longest.push_back(milliseconds); }
    double median() const {
        std::vector<double> sorted = longest;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
    double worst() const { return longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end()); }
};

// The longest pause of the event loop while `start` runs, in milliseconds; negative when the
// start failed.
double longestPauseDuring(ScreenRecorderService& recorder, const ScreenRecorder::StartRequest& request) {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticker.start();
    sinceTick.start();
    auto started = testing::runTask(testing::finished(recorder.startRecording(request)));
    longest = std::max(longest, sinceTick.elapsed());
    ticker.stop();
    try {
        started->get();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        return -1.0;
    }
    return double(longest);
}

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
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
    QApplication app(argc, argv);

    // A window of the app's own on screen, as the recording pill is, which the service leaves out.
    QWidget pill;
    pill.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    pill.setGeometry(QRect(730, 980, 460, 52));
    pill.show();
    testing::waitUntil([&] { return pill.windowHandle() && pill.windowHandle()->isExposed(); },
                       std::chrono::seconds(10));

    QTemporaryDir folder;
    const QString saveFolder = folder.filePath(QStringLiteral("Recordings"));
    QDir().mkpath(saveFolder);
    platform::MediaModule::shared();
    // The app's connection to the display server is up long before: the selection overlay that
    // comes before every recording asks it for the displays.
    platform::DisplayServer::shared().displays();
    testing::SilentSoundServer silent;

    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    std::printf("%-22s %-10s %12s %12s\n", "case", "area", "median ms", "longest ms");
    for (const bool withSound : {false, true}) {
        // Each case has its own service, whose audio capture connects as the app's does.
        if (withSound)
            qputenv("PULSE_SERVER", QFile::encodeName(silent.address()));
        else
            qunsetenv("PULSE_SERVER");
        ScreenRecorderService recorder(preferences);
        for (const QSize area : {QSize(1920, 1080), QSize(1280, 720)}) {
            Pauses pauses;
            for (int round = 0; round < rounds; ++round) {
                ScreenRecorder::StartRequest request;
                request.screen = QGuiApplication::primaryScreen();
                request.saveFolder = saveFolder;
                request.format = RecordingOutputFormat::mp4;
                request.captureSystemAudio = withSound;
                request.captureMicrophone = withSound;
                if (area != request.screen->geometry().size())
                    request.localCropRect = QRect(QPoint(100, 80), area);
                const double pause = longestPauseDuring(recorder, request);
                if (pause < 0)
                    return 1;
                pauses.add(pause);
                testing::waitUntil([] { return false; }, std::chrono::milliseconds(300));
                auto stop = testing::runTask(recorder.stopRecording());
                try {
                    QFile::remove(stop->get().fileURL.toLocalFile());
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "stop failed: %s\n", error.what());
                    return 1;
                }
            }
            std::printf("%-22s %-10s %12.1f %12.1f\n", withSound ? "silent sound server" : "no sound",
                        qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())),
                        pauses.median(), pauses.worst());
            std::fflush(stdout);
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
    return 0;
}
