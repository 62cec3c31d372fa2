// Screen recording on a private 1920x1080 Xvfb whose content changes all the time, over forty
// other windows: our recorder (frame stream + MP4 writer, as the recorder service sets them up)
// against `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast -pix_fmt yuv420p` on the same
// display in the same run, for a 1280x720 area and the whole display at 30 and 60 fps, ours alternating with
// ffmpeg's; then a 360-frame GIF recording. Our runs put a pill-sized window of their own at the
// bottom of the area and leave it out of the picture, as the recording pill is. Every run is a
// child process, so CPU time and peak memory are its own (wait4's rusage). Per run: frames written
// a second, CPU seconds per recorded second, holes (gaps longer than three frame intervals in what
// the file shows, and the longest gap: for ffmpeg, which writes a constant rate, between its
// frames; for ours, between grabs whose picture is in the file, frames written or unchanged ones,
// whose picture the frame before shows), our start (stream and writer set up) to the first frame
// written, and the file's megabytes a second; ffmpeg's copies of late frames are shown beside its
// figures. At 60 fps the app's own path runs too ("app"): the recorder service started as the
// record command starts it, with a pill window of its own on screen, which it leaves out as the
// app's; its holes are gaps between written frames (unchanged frames included), and its start
// (marked *) runs until the recording runs; bench_recorder_busy runs that path too ("--app", with
// "sound" after it to record the system's sound). Prints figures; passes or fails on nothing.
//
//   bench_recorder            10 s per MP4 run, two rounds
//   bench_recorder 4 3        4 s per MP4 run, three rounds
//   bench_recorder 4 3 OTHER  the same, with OTHER (this bench built from an earlier commit) run
//                             beside ours as "before"

#include "ChildUsage.h"
#include "EventLoopWait.h"
#include "MediaProbe.h"
#include "Platform/Media/VideoWriterCoordinator.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Vantorell/Services/Recording/GIFFrameCollector.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"
#include "VantorellCore/Export/GIFExporter.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace vantorell;
using bench::ChildUsage;
using bench::runChild;
using Clock = std::chrono::steady_clock;

namespace {

// The video packets' times of a file, in seconds, in presentation order.
std::vector<double> packetTimes(const QString& path) {
    std::vector<double> times = testing::videoStreamTimes(path, QStringLiteral("packet=pts_time"));
    std::erase_if(times, [](double time) { return std::isnan(time); });
    std::sort(times.begin(), times.end());
    return times;
}

struct Holes {
    int count = 0;
    double longest = 0.0;
};

// Gaps between consecutive frames longer than three frame intervals.
Holes holesIn(const std::vector<double>& times, int fps) {
    Holes holes;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        holes.longest = std::max(holes.longest, gap);
        if (gap > 3.0 / fps)
            ++holes.count;
    }
    return holes;
}

// A window like the recording pill: small, unmanaged, at the bottom centre of `area`, of this
// process's own connection.
xcb_window_t showPill(xcb_connection_t* c, QRect area) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0x303030u, 1u};
    const QRect pill(area.center().x() - 230, area.bottom() - 80, 460, 52);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(pill.x()),
                      std::int16_t(pill.y()), std::uint16_t(pill.width()), std::uint16_t(pill.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return window;
}

// Fills the display with moving bands of changing colours, about 120 times a second, until killed;
// forty other windows lie under it.
int animate(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A desktop's worth of other windows, under the busy one: the recorder has them all to
    // account for when it repaints what lies under its pill.
    for (int i = 0; i < 40; ++i) {
        const xcb_window_t other = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, other, screen->root, std::int16_t((i % 8) * 230),
                          std::int16_t((i / 8) * 200), 220, 180, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, other);
    }
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0,
                      nullptr);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    for (int frame = 0;; ++frame) {
        for (int band = 0; band < 16; ++band) {
            const std::uint32_t colour = std::uint32_t((band * 16 + frame * 3) & 0xff) << 16 |
                                         std::uint32_t((band * 40 + frame * 5) & 0xff) << 8 |
                                         std::uint32_t((frame * 7 + band) & 0xff);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t rect{std::int16_t((band * 120 + frame * 4) % screen->width_in_pixels), 0,
                                       120, screen->height_in_pixels};
            xcb_poly_fill_rectangle(c, window, gc, 1, &rect);
        }
        xcb_flush(c);
        xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        std::free(sync);
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
}

// This process's CPU seconds so far and its peak resident memory in MB.
std::pair<double, double> ownUsage() {
    rusage resources{};
    ::getrusage(RUSAGE_SELF, &resources);
    return {double(resources.ru_utime.tv_sec) + resources.ru_utime.tv_usec / 1e6 +
                double(resources.ru_stime.tv_sec) + resources.ru_stime.tv_usec / 1e6,
            double(resources.ru_maxrss) / 1024.0};
}

// One MP4 recording by our pipeline with the pill on screen; prints "written dropped cpu-seconds
// peak-MB taken idle start-to-first-frame-ms".
int recordMP4(const QString& display, QRect area, int fps, double seconds, const QString& output) {
    auto connection = platform::X11Connection::open(display);
    if (!connection)
        return 1;
    xcb_connection_t* pillConnection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const xcb_window_t pill = showPill(pillConnection, area);
    // The window list and the event loop of the app run on this connection, as they do in the app.
    platform::X11DisplayServer server(connection);
    const auto started = Clock::now();
    std::atomic<long long> firstFrameMicroseconds = -1;
    platform::VideoWriterCoordinator writer(output, area.width(), area.height(), false, false, fps);
    std::atomic<long long> written = 0;
    std::atomic<long long> refused = 0;
    std::atomic<long long> idle = 0;
    // The grab times whose picture is in the file: frames written, and frames with nothing new
    // (the picture before them still shows). Frames dropped or refused are not.
    std::vector<double> shown;
    platform::FrameStreamConfiguration configuration;
    configuration.sourceRect = area;
    configuration.outputSize = area.size();
    configuration.framesPerSecond = fps;
    configuration.queueDepth = 6;
    configuration.excludedWindows = {pill};
    auto stream = server.makeFrameStream(configuration, [&](platform::VideoFrame frame) {
        const double time = frame.presentationTime ? double(*frame.presentationTime) / 1e6 : 0.0;
        if (frame.status != platform::FrameStatus::complete) {
            ++idle;
            if (written > 0)
                shown.push_back(time);
            return;
        }
        const bool taken = writer.stream(frame);
        (taken ? written : refused)++;
        if (taken)
            shown.push_back(time);
        if (taken && firstFrameMicroseconds < 0)
            firstFrameMicroseconds =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    });
    stream->start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stream->stop();
    writer.finish();
    const auto statistics = stream->statistics();
    const auto [cpu, peak] = ownUsage();
    const Holes holes = holesIn(shown, fps);
    std::printf("%lld %lld %.3f %.1f %lld %lld %.1f %d %.1f\n", written.load(),
                statistics.framesDropped + refused.load(), cpu, peak, statistics.framesTaken, idle.load(),
                double(firstFrameMicroseconds.load()) / 1000.0, holes.count, holes.longest * 1000.0);
    xcb_disconnect(pillConnection);
    return 0;
}

// One MP4 recording through the app's own path: the recorder service, as the record command
// starts it, on Qt's connection to the display, with a pill-sized window of this process's own on
// screen, which the service leaves out as it does the app's windows. Prints "start-ms path":
// the time from the start command until the recording runs (its first frame grabbed and on its
// way to the writer) and the file written.
int recordThroughService(QRect area, double seconds, const QString& folder, bool systemAudio) {
    QWidget pill;
    pill.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    pill.setAutoFillBackground(true);
    QPalette palette = pill.palette();
    palette.setColor(QPalette::Window, QColor(48, 48, 48));
    pill.setPalette(palette);
    pill.setGeometry(QRect(area.center().x() - 230, area.bottom() - 80, 460, 52));
    pill.show();
    testing::waitUntil(
        [&] { return pill.isVisible() && pill.windowHandle() && pill.windowHandle()->isExposed(); },
        std::chrono::seconds(10));

    // The save folder comes with the request; these settings are never read.
    AppPreferences preferences(std::make_shared<InMemorySettingsStore>());
    ScreenRecorderService recorder(preferences);
    ScreenRecorder::StartRequest request;
    request.screen = QGuiApplication::primaryScreen();
    request.saveFolder = folder;
    request.format = RecordingOutputFormat::mp4;
    request.captureSystemAudio = systemAudio;
    if (area.size() != request.screen->geometry().size())
        request.localCropRect = area;
    const auto started = Clock::now();
    auto start = testing::runTask(testing::finished(recorder.startRecording(request)));
    const double startMilliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    try {
        start->get();
    } catch (const std::exception&) {
        return 1;
    }
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(std::lround(seconds * 1000)));
    auto stop = testing::runTask(recorder.stopRecording());
    try {
        const RecordingResult result = stop->get();
        std::printf("%.1f %s\n", startMilliseconds, qPrintable(result.fileURL.toLocalFile()));
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

// A 360-frame GIF recording of the whole display, then its export; prints the export seconds, the
// memory the held frames took and the peak memory.
int recordGIF(const QString& display, const QString& folder) {
    auto connection = platform::X11Connection::open(display);
    if (!connection)
        return 1;
    platform::X11DisplayServer server(connection);
    GIFFrameCollector collector;
    platform::FrameStreamConfiguration configuration;
    configuration.sourceRect = QRect(0, 0, 1920, 1080);
    configuration.outputSize = QSize(1100, 618);
    configuration.framesPerSecond = 12;
    configuration.queueDepth = 4;
    auto stream =
        server.makeFrameStream(configuration, [&](platform::VideoFrame frame) { collector.stream(frame); });
    stream->start();
    while (collector.frameCount() < GIFFrameCollector::maxFrames)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream->stop();
    const double heldMegabytes = double(collector.heldBytes()) / 1e6;
    auto frames = collector.takeFrames();
    const auto start = Clock::now();
    GIFExporter::save(
        qsizetype(frames.size()), [&](qsizetype index) { return frames[std::size_t(index)].expanded(); },
        QUrl::fromLocalFile(folder), 1.0 / 12, 1100, QDateTime::currentDateTime());
    std::printf("%.2f %.1f %.1f\n", std::chrono::duration<double>(Clock::now() - start).count(),
                heldMegabytes, ownUsage().second);
    return 0;
}

QString readOutput(const std::vector<std::string>& arguments) {
    QProcess child;
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        rest << QString::fromStdString(arguments[i]);
    child.start(QString::fromStdString(arguments[0]), rest);
    child.waitForFinished(-1);
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--animate")
        return animate(argv[2]);
    if (argc >= 7 && std::string(argv[1]) == "--app") {
        qputenv("DISPLAY", argv[2]);
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        return recordThroughService(QRect(0, 0, std::atoi(argv[3]), std::atoi(argv[4])), std::atof(argv[5]),
                                    QString::fromLocal8Bit(argv[6]),
                                    argc >= 8 && std::string(argv[7]) == "sound");
    }
    QCoreApplication app(argc, argv);
    if (argc >= 8 && std::string(argv[1]) == "--mp4")
        return recordMP4(QString::fromLocal8Bit(argv[2]), QRect(0, 0, std::atoi(argv[3]), std::atoi(argv[4])),
                         std::atoi(argv[5]), std::atof(argv[6]), QString::fromLocal8Bit(argv[7]));
    if (argc >= 4 && std::string(argv[1]) == "--gif")
        return recordGIF(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    const double seconds = argc >= 2 ? std::atof(argv[1]) : 10.0;
    testing::XvfbServer xvfb(QStringLiteral("1920x1080x24"));
    if (!xvfb.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(xvfb.error()));
        return 1;
    }
    const std::string display = xvfb.displayName().toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<std::string> animatorArgs{self, "--animate", display};
    std::vector<char*> animatorArgv;
    for (std::string& arg : animatorArgs)
        animatorArgv.push_back(arg.data());
    animatorArgv.push_back(nullptr);
    pid_t animator = -1;
    posix_spawn(&animator, self.c_str(), nullptr, nullptr, animatorArgv.data(), environ);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QTemporaryDir folder;

    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 2;
    // Another build of this bench (an earlier commit), run beside ours in the same rounds.
    const std::string before = argc >= 4 ? argv[3] : std::string();
    std::printf("%-14s %-7s %9s %8s %11s %8s %6s %9s %9s %8s %s\n", "case", "tool", "frames/s", "dropped",
                "CPU s/rec s", "peak MB", "holes", "longest", "1st frame", "MB/s", "(grabbed, unchanged)");
    const auto report = [&](const QString& label, const char* tool, const QString& file, int fps,
                            const QString& dropped, double cpu, double peak, const QString& first,
                            const QString& extra, std::optional<Holes> shownHoles = std::nullopt) {
        const std::vector<double> times = packetTimes(file);
        const Holes holes = shownHoles ? *shownHoles : holesIn(times, fps);
        std::printf("%-14s %-7s %9.1f %8s %11.3f %8.1f %6d %7.0fms %9s %8.2f %s\n", qPrintable(label), tool,
                    double(times.size()) / seconds, qPrintable(dropped), cpu / seconds, peak, holes.count,
                    holes.longest * 1000.0, qPrintable(first), double(QFileInfo(file).size()) / 1e6 / seconds,
                    qPrintable(extra));
        std::fflush(stdout);
    };
    // Ours and ffmpeg's alternate, so that a change in the machine's load meets both alike.
    for (int round = 0; round < rounds; ++round) {
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            for (int fps : {30, 60}) {
                const QString label =
                    QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(fps);
                const auto runOurs = [&](const std::string& binary, const char* tool) {
                    const QString ours = folder.filePath(QStringLiteral("ours.mp4"));
                    QFile::remove(ours);
                    const std::vector<std::string> ourArgs{binary,
                                                           "--mp4",
                                                           display,
                                                           std::to_string(size.width()),
                                                           std::to_string(size.height()),
                                                           std::to_string(fps),
                                                           std::to_string(seconds),
                                                           ours.toStdString()};
                    const ChildUsage own = runChild(ourArgs, folder.filePath(QStringLiteral("ours.txt")));
                    QFile figuresFile(folder.filePath(QStringLiteral("ours.txt")));
                    figuresFile.open(QIODevice::ReadOnly);
                    const QStringList figures =
                        QString::fromLatin1(figuresFile.readAll()).trimmed().split(' ');
                    if (figures.size() != 7 && figures.size() != 9) {
                        std::printf("%-14s %-7s failed\n", qPrintable(label), tool);
                        return;
                    }
                    // Holes in what the file shows; builds of this bench that do not tell them
                    // are judged by the gaps between written frames, still screens included.
                    std::optional<Holes> shownHoles;
                    if (figures.size() == 9)
                        shownHoles = Holes{figures[7].toInt(), figures[8].toDouble() / 1000.0};
                    report(label, tool, ours, fps, figures[1], own.cpuSeconds, own.peakMegabytes,
                           figures[6] + QStringLiteral("ms"),
                           QStringLiteral("(%1, %2)").arg(figures[4], figures[5]), shownHoles);
                };
                runOurs(self, "ours");
                if (!before.empty())
                    runOurs(before, "before");
                if (fps == ScreenRecorderService::mp4FramesPerSecond) {
                    // The app records at one rate.
                    QDir(folder.filePath(QStringLiteral("app"))).removeRecursively();
                    QDir(folder.path()).mkdir(QStringLiteral("app"));
                    const ChildUsage app = runChild({self, "--app", display, std::to_string(size.width()),
                                                     std::to_string(size.height()), std::to_string(seconds),
                                                     folder.filePath(QStringLiteral("app")).toStdString()},
                                                    folder.filePath(QStringLiteral("app.txt")));
                    QFile figuresFile(folder.filePath(QStringLiteral("app.txt")));
                    figuresFile.open(QIODevice::ReadOnly);
                    const QStringList figures =
                        QString::fromLocal8Bit(figuresFile.readAll()).trimmed().split(' ');
                    if (app.exitCode != 0 || figures.size() != 2)
                        std::printf("%-14s %-7s failed\n", qPrintable(label), "app");
                    else
                        report(label, "app", figures[1], fps, QStringLiteral("-"), app.cpuSeconds,
                               app.peakMegabytes, figures[0] + QStringLiteral("ms*"), QString());
                }

                const QString theirs = folder.filePath(QStringLiteral("ffmpeg.mp4"));
                const QString theirStats = folder.filePath(QStringLiteral("ffmpeg.txt"));
                QFile::remove(theirs);
                const ChildUsage peer = runChild(
                    {"ffmpeg",      "-nostdin",
                     "-v",          "error",
                     "-stats",
                     "-f",          "x11grab",
                     "-draw_mouse", "1",
                     "-framerate",  std::to_string(fps),
                     "-video_size", std::to_string(size.width()) + "x" + std::to_string(size.height()),
                     "-t",          std::to_string(seconds),
                     "-i",          display + "+0,0",
                     "-c:v",        "libx264",
                     "-preset",     "veryfast",
                     "-pix_fmt",    "yuv420p",
                     "-y",          theirs.toStdString()},
                    QString(), theirStats);
                // ffmpeg writes a constant rate: a grab that came late is made up for by copies of
                // the frame before (its "dup" count, left out when there are none), which the
                // file's frames include.
                QFile statsFile(theirStats);
                statsFile.open(QIODevice::ReadOnly);
                const QString stats = QString::fromLocal8Bit(statsFile.readAll());
                const qsizetype dupAt = stats.lastIndexOf(QStringLiteral("dup="));
                const QString copies = dupAt < 0 ? QStringLiteral("0")
                                                 : stats.mid(dupAt + 4).section(QLatin1Char(' '), 0, 0,
                                                                                QString::SectionSkipEmpty);
                report(label, "ffmpeg", theirs, fps, QStringLiteral("-"), peer.cpuSeconds, peer.peakMegabytes,
                       QStringLiteral("-"), QStringLiteral("(%1 copies)").arg(copies));
            }
        }
    }

    std::printf("\n");
    for (const auto& [binary, tool] : {std::pair{self, "ours"}, std::pair{before, "before"}}) {
        if (binary.empty())
            continue;
        const QStringList gif =
            readOutput({binary, "--gif", display, folder.path().toStdString()}).split(QLatin1Char(' '));
        if (gif.size() == 3)
            std::printf("GIF (%s), 360 frames of 1100x618: peak %s MB, export %s s, frames held in %s MB\n",
                        tool, qPrintable(gif[2]), qPrintable(gif[0]), qPrintable(gif[1]));
        std::fflush(stdout);
    }

    ::kill(animator, SIGTERM);
    ::waitpid(animator, nullptr, 0);
    return 0;
}
