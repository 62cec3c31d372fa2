// The recorder where it costs most, against `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast`
// (the app's own encoder settings) recording the same display in turns, each run a child process
// whose CPU time and peak memory are its own (wait4's rusage). The app runs its own path: the
// recorder service started as the record command starts it (bench_recorder --app).
//
//  1. A full-screen terminal scrolling text on a 1920x1080 display at 60 fps ("busy"), a terminal
//     printing the time once a second ("still"), and the busy one again with a busy loop on every
//     core ("busy+load"): the pictures a second each file shows (frames that differ from the one
//     before: ffmpeg writes a constant rate, repeating a picture that did not change, the app only
//     the changes; x264 touches up a still picture now and then, which does not count), CPU seconds per
//     recorded second and the file's bytes a second, each the median of the rounds, and the app's over
//     ffmpeg's.
//  2. A recording of a 3840x2160 display whose every picture differs (bench_recorder's moving
//     bands, 120 times a second) with the system's sound (a private sound server playing a tone;
//     ffmpeg records the same sink's monitor): peak resident memory, the app's beside ffmpeg's.
//
// Prints figures; passes or fails on nothing.
//
//   bench_recorder_busy            10 s runs, three rounds, a 60 s recording at 4K
//   bench_recorder_busy 6 5 30     6 s runs, five rounds, 30 s at 4K (0 leaves 4K out)

#include "ChildUsage.h"
#include "CpuHog.h"
#include "PulseAudioServer.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantorell;

namespace {

struct Run {
    bool ok = false;
    double picturesPerSecond = 0.0;
    double cpuPerSecond = 0.0;
    double peakMegabytes = 0.0;
    double bytesPerSecond = 0.0;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// A terminal over the whole of `screen` running `command`, until it is dropped.
std::unique_ptr<QProcess> startTerminal(const QString& display, QSize screen, const QString& command) {
    auto terminal = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    terminal->setProcessEnvironment(environment);
    // The "fixed" font's cells are 6x13 pixels.
    terminal->start(QStringLiteral("xterm"),
                    {QStringLiteral("-geometry"),
                     QStringLiteral("%1x%2+0+0").arg(screen.width() / 6).arg(screen.height() / 13 + 1),
                     QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), command});
    terminal->waitForStarted();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return terminal;
}

// How many of the movie's frames differ from the one before, as FFmpeg decodes them: by more than
// an encoder's touches to a picture that stood still, as mpdecimate judges by default.
int distinctPictures(const QString& file) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                  QStringLiteral("-vf"), QStringLiteral("mpdecimate"), QStringLiteral("-fps_mode"),
                  QStringLiteral("vfr"), QStringLiteral("-f"), QStringLiteral("framecrc"),
                  QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return 0;
    int pictures = 0;
    for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n'))
        pictures += !line.isEmpty() && !line.startsWith('#') ? 1 : 0;
    return pictures;
}

Run measured(const bench::ChildUsage& usage, const QString& file, double seconds) {
    Run run;
    const int pictures = file.isEmpty() ? 0 : distinctPictures(file);
    run.ok = usage.exitCode == 0 && pictures > 0;
    run.picturesPerSecond = double(pictures) / seconds;
    run.cpuPerSecond = usage.cpuSeconds / seconds;
    run.peakMegabytes = usage.peakMegabytes;
    run.bytesPerSecond = double(QFileInfo(file).size()) / seconds;
    return run;
}

// The app's own path: bench_recorder beside this program records through the recorder service.
Run recordWithApp(const QString& display, QSize size, double seconds, bool sound, const QDir& scratch) {
    const QString folder = scratch.filePath(QStringLiteral("app"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString said = scratch.filePath(QStringLiteral("app.txt"));
    std::vector<std::string> arguments{
        (QCoreApplication::applicationDirPath() + QStringLiteral("/bench_recorder")).toStdString(),
        "--app",
        display.toStdString(),
        std::to_string(size.width()),
        std::to_string(size.height()),
        std::to_string(seconds),
        folder.toStdString()};
    if (sound)
        arguments.push_back("sound");
    const bench::ChildUsage usage = bench::runChild(arguments, said);
    QFile output(said);
    output.open(QIODevice::ReadOnly);
    const QStringList figures = QString::fromLocal8Bit(output.readAll()).trimmed().split(QLatin1Char(' '));
    return measured(usage, figures.size() == 2 ? figures[1] : QString(), seconds);
}

Run recordWithFFmpeg(const QString& display, QSize size, double seconds, bool sound, const QDir& scratch) {
    const QString file = scratch.filePath(QStringLiteral("ffmpeg.mp4"));
    QFile::remove(file);
    std::vector<std::string> arguments{
        "ffmpeg",      "-nostdin",
        "-v",          "error",
        "-f",          "x11grab",
        "-draw_mouse", "1",
        "-framerate",  "60",
        "-video_size", std::to_string(size.width()) + "x" + std::to_string(size.height()),
        "-t",          std::to_string(seconds),
        "-i",          display.toStdString() + "+0,0"};
    if (sound) {
        arguments.insert(arguments.end(), {"-f", "pulse", "-t", std::to_string(seconds), "-i",
                                           std::string(testing::PulseAudioServer::speakers) + ".monitor",
                                           "-c:a", "aac", "-b:a", "128k"});
    }
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-y",
                                       file.toStdString()});
    return measured(bench::runChild(arguments), file, seconds);
}

void printRow(const char* scene, const char* tool, const std::vector<Run>& runs) {
    std::vector<double> frames, cpu, peak, bytes;
    int failed = 0;
    for (const Run& run : runs) {
        if (!run.ok) {
            ++failed;
            continue;
        }
        frames.push_back(run.picturesPerSecond);
        cpu.push_back(run.cpuPerSecond);
        peak.push_back(run.peakMegabytes);
        bytes.push_back(run.bytesPerSecond);
    }
    std::printf("%-10s %-7s %9.1f %12.3f %9.1f %9.2f %s\n", scene, tool, median(frames), median(cpu),
                median(peak), median(bytes) / 1e6,
                failed ? qPrintable(QStringLiteral("(%1 failed)").arg(failed)) : "");
}

double medianOf(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs)
        if (run.ok)
            values.push_back(run.*field);
    return median(values);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const double seconds = argc >= 2 ? std::atof(argv[1]) : 10.0;
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3;
    const double fourKSeconds = argc >= 4 ? std::atof(argv[3]) : 60.0;
    QTemporaryDir scratchFolder;
    const QDir scratch(scratchFolder.path());
    // The children draw nothing of their own on the bench's screen; the app's path wants no
    // settings of the user's.
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toLocal8Bit());

    const QSize fullHD(1920, 1080);
    testing::XvfbServer display(QStringLiteral("1920x1080x24"));
    if (!display.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    std::printf("%-10s %-7s %9s %12s %9s %9s   (medians of %d rounds of %.0f s)\n", "scene", "tool",
                "pictures/s", "CPU s/rec s", "peak MB", "MB/s", rounds, seconds);
    // Lines of text, each another, as fast as the terminal takes them.
    const QString kScrollingText = QStringLiteral("seq 1 1000000000 | sed 's/$/ the quick brown fox jumps "
                                                  "over the lazy dog, line after line of text/'");
    struct Scene {
        const char* name;
        QString command;
        bool load;
    };
    const Scene scenes[] = {
        {"busy", QStringLiteral("while :; do ls -l /usr/lib/x86_64-linux-gnu /usr/share/doc; done"), false},
        {"still", QStringLiteral("while :; do date; sleep 1; done"), false},
        {"busy+load", QStringLiteral("while :; do ls -l /usr/lib/x86_64-linux-gnu /usr/share/doc; done"),
         true},
    };
    for (const Scene& scene : scenes) {
        const auto terminal = startTerminal(display.displayName(), fullHD, scene.command);
        std::unique_ptr<testing::CpuHog> hog;
        if (scene.load)
            hog = std::make_unique<testing::CpuHog>();
        std::vector<Run> app, ffmpeg;
        // In turns, so that a change in the machine's load meets both alike.
        for (int round = 0; round < rounds; ++round) {
            app.push_back(recordWithApp(display.displayName(), fullHD, seconds, false, scratch));
            ffmpeg.push_back(recordWithFFmpeg(display.displayName(), fullHD, seconds, false, scratch));
        }
        printRow(scene.name, "app", app);
        printRow(scene.name, "ffmpeg", ffmpeg);
        const double theirFrames = medianOf(ffmpeg, &Run::picturesPerSecond);
        const double theirCpu = medianOf(ffmpeg, &Run::cpuPerSecond);
        const double theirBytes = medianOf(ffmpeg, &Run::bytesPerSecond);
        std::printf("%-10s %-7s %8.2fx %11.2fx %9s %8.2fx\n", scene.name, "app/ff",
                    theirFrames > 0 ? medianOf(app, &Run::picturesPerSecond) / theirFrames : 0.0,
                    theirCpu > 0 ? medianOf(app, &Run::cpuPerSecond) / theirCpu : 0.0, "",
                    theirBytes > 0 ? medianOf(app, &Run::bytesPerSecond) / theirBytes : 0.0);
        std::fflush(stdout);
        terminal->kill();
        terminal->waitForFinished();
    }
    if (fourKSeconds <= 0)
        return 0;

    const QSize fourK(3840, 2160);
    testing::XvfbServer large(QStringLiteral("3840x2160x24"));
    testing::PulseAudioServer sound;
    if (!large.isRunning() || !sound.isRunning()) {
        std::fprintf(stderr, "no 4K display or sound server: %s %s\n", qPrintable(large.error()),
                     qPrintable(sound.error()));
        return 1;
    }
    qputenv("PULSE_SERVER", sound.address().toLocal8Bit());
    sound.play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 2 * fourKSeconds + 30);
    QProcess bands;
    bands.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_recorder"),
                {QStringLiteral("--animate"), large.displayName()});
    bands.waitForStarted();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Run app = recordWithApp(large.displayName(), fourK, fourKSeconds, true, scratch);
    const Run ffmpeg = recordWithFFmpeg(large.displayName(), fourK, fourKSeconds, true, scratch);
    std::printf("\n3840x2160 with sound, %.0f s: peak MB app %.1f%s, ffmpeg %.1f%s: %.2fx; pictures/s %.1f "
                "and %.1f\n",
                fourKSeconds, app.peakMegabytes, app.ok ? "" : " (failed)", ffmpeg.peakMegabytes,
                ffmpeg.ok ? "" : " (failed)",
                ffmpeg.peakMegabytes > 0 ? app.peakMegabytes / ffmpeg.peakMegabytes : 0.0,
                app.picturesPerSecond, ffmpeg.picturesPerSecond);
    bands.kill();
    bands.waitForFinished();
    return 0;
}
