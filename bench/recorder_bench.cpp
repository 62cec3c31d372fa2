// Screen recording on a private 1920x1080 Xvfb whose content changes all the time: our recorder
// (frame stream + MP4 writer) against `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast` on the
// same display in the same run, for a 1280x720 area and the whole display at 30 and 60 fps; then
// a 360-frame GIF recording. Every run is a child process, so CPU time and peak memory are its
// own (wait4's rusage). Prints figures; passes or fails on nothing.
//
//   bench_recorder            10 s per MP4 run
//   bench_recorder 4          4 s per MP4 run

#include "Platform/Media/VideoWriterCoordinator.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Vantorell/Services/GIFFrameCollector.h"
#include "VantorellCore/Export/GIFExporter.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace vantorell;
using Clock = std::chrono::steady_clock;

namespace {

struct ChildUsage {
    int exitCode = -1;
    double cpuSeconds = 0.0;
    double peakMegabytes = 0.0;
    double wallSeconds = 0.0;
};

ChildUsage runChild(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    ChildUsage usage;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return usage;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage resources{};
    ::wait4(pid, &status, 0, &resources);
    usage.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.cpuSeconds = double(resources.ru_utime.tv_sec) + resources.ru_utime.tv_usec / 1e6 +
                       double(resources.ru_stime.tv_sec) + resources.ru_stime.tv_usec / 1e6;
    usage.peakMegabytes = double(resources.ru_maxrss) / 1024.0;
    return usage;
}

int countVideoPackets(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   path});
    ffprobe.waitForFinished(120000);
    return ffprobe.readAllStandardOutput().trimmed().toInt();
}

// Fills the display with moving bands of changing colours, about 120 times a second, until killed.
int animate(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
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

// One MP4 recording by our pipeline; prints "written dropped cpu-seconds peak-MB".
int recordMP4(const QString& display, QRect area, int fps, double seconds, const QString& output) {
    auto connection = platform::X11Connection::open(display);
    if (!connection)
        return 1;
    platform::X11DisplayServer server(connection);
    platform::VideoWriterCoordinator writer(output, area.width(), area.height(), false, false);
    std::atomic<long long> written = 0;
    std::atomic<long long> refused = 0;
    std::atomic<long long> idle = 0;
    platform::FrameStreamConfiguration configuration;
    configuration.sourceRect = area;
    configuration.outputSize = area.size();
    configuration.framesPerSecond = fps;
    configuration.queueDepth = 6;
    auto stream = server.makeFrameStream(configuration, [&](platform::VideoFrame frame) {
        if (frame.status != platform::FrameStatus::complete) {
            ++idle;
            return;
        }
        (writer.stream(frame) ? written : refused)++;
    });
    stream->start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stream->stop();
    writer.finish();
    const auto statistics = stream->statistics();
    const auto [cpu, peak] = ownUsage();
    std::printf("%lld %lld %.3f %.1f %lld %lld\n", written.load(), statistics.framesDropped + refused.load(),
                cpu, peak, statistics.framesTaken, idle.load());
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

    std::printf("%-22s %-8s %10s %8s %12s %10s %s\n", "case", "tool", "frames/s", "dropped", "CPU s/rec s",
                "peak MB", "(grabbed, unchanged)");
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        for (int fps : {30, 60}) {
            const QString label = QStringLiteral("%1x%2 @%3").arg(size.width()).arg(size.height()).arg(fps);
            const QString ours = folder.filePath(QStringLiteral("ours.mp4"));
            QFile::remove(ours);
            const std::vector<std::string> ourArgs{self,
                                                   "--mp4",
                                                   display,
                                                   std::to_string(size.width()),
                                                   std::to_string(size.height()),
                                                   std::to_string(fps),
                                                   std::to_string(seconds),
                                                   ours.toStdString()};
            const QStringList figures = readOutput(ourArgs).split(QLatin1Char(' '));
            if (figures.size() != 6) {
                std::printf("%-22s %-8s failed\n", qPrintable(label), "ours");
                continue;
            }
            std::printf("%-22s %-8s %10.1f %8s %12.3f %10.1f (%s, %s)\n", qPrintable(label), "ours",
                        countVideoPackets(ours) / seconds, qPrintable(figures[1]),
                        figures[2].toDouble() / seconds, figures[3].toDouble(), qPrintable(figures[4]),
                        qPrintable(figures[5]));

            const QString theirs = folder.filePath(QStringLiteral("ffmpeg.mp4"));
            QFile::remove(theirs);
            const ChildUsage peer =
                runChild({"ffmpeg",      "-nostdin",
                          "-v",          "error",
                          "-f",          "x11grab",
                          "-draw_mouse", "1",
                          "-framerate",  std::to_string(fps),
                          "-video_size", std::to_string(size.width()) + "x" + std::to_string(size.height()),
                          "-t",          std::to_string(seconds),
                          "-i",          display + "+0,0",
                          "-c:v",        "libx264",
                          "-preset",     "veryfast",
                          "-pix_fmt",    "yuv420p",
                          "-y",          theirs.toStdString()});
            std::printf("%-22s %-8s %10.1f %8s %12.3f %10.1f\n", qPrintable(label), "ffmpeg",
                        countVideoPackets(theirs) / seconds, "-", peer.cpuSeconds / seconds,
                        peer.peakMegabytes);
        }
    }

    const QStringList gif =
        readOutput({self, "--gif", display, folder.path().toStdString()}).split(QLatin1Char(' '));
    if (gif.size() == 3)
        std::printf("\nGIF, 360 frames of 1100x618: peak %s MB, export %s s, frames held in %s MB\n",
                    qPrintable(gif[2]), qPrintable(gif[0]), qPrintable(gif[1]));

    ::kill(animator, SIGTERM);
    ::waitpid(animator, nullptr, 0);
    return 0;
}
