// Animated GIF encoding of a screen recording: our exporter against ffmpeg's two-pass
// palettegen/paletteuse on the same frames in the same run. Frames are 1100x618 screen-like
// pictures made here: a window whose text scrolls under a still title bar and sidebar.
//
// Each side runs in a process of its own so that its peak memory can be read alone. Our figure is
// the working memory on top of the frames the caller already holds (the recorder keeps them
// anyway) and of the GIF growing in memory; ffmpeg streams its frames from a file and its GIF to
// one, so its whole peak is working memory.
//
//   bench_gif [frame counts...]     (default 120 360; ffmpeg from bench/setup)
#include "VantorellCore/Export/GIFExporter.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 618;
constexpr int kScrollPerFrame = 3;
constexpr double kFrameDelay = 0.1;

// The page that scrolls: lines of UI-sized text in two colours with a few flat call-out boxes.
QImage makePage(int frameCount) {
    const int height = kHeight + frameCount * kScrollPerFrame;
    QImage page(kWidth - 220, height, QImage::Format_RGB32);
    page.fill(QColor(252, 252, 250));
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    int line = 0;
    for (int y = 18; y < height; y += 19, ++line) {
        if (line % 23 == 11) {
            painter.fillRect(12, y - 14, page.width() - 40, 56, QColor(232, 240, 254));
            y += 40;
            continue;
        }
        painter.setPen(line % 7 == 0 ? QColor(26, 115, 232) : QColor(32, 33, 36));
        painter.drawText(20, y,
                         QStringLiteral("%1  The recorder keeps every frame until the clip ends, then hands "
                                        "them over at once (%2 ms).")
                             .arg(line, 4)
                             .arg(line * 37 % 1000));
    }
    return page;
}

// One frame: still chrome, the page scrolled by the frame's offset, a status clock that ticks.
QImage makeFrame(const QImage& page, int index) {
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    frame.fill(QColor(241, 243, 244));
    QPainter painter(&frame);
    painter.fillRect(0, 0, kWidth, 36, QColor(53, 54, 58));
    painter.setPen(QColor(232, 234, 237));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(14, 23, QStringLiteral("Release notes - Editor"));
    for (int i = 0; i < 12; ++i) {
        painter.setPen(i == 3 ? QColor(26, 115, 232) : QColor(60, 64, 67));
        painter.drawText(18, 70 + i * 28, QStringLiteral("Section %1").arg(i + 1));
    }
    painter.drawImage(QPoint(220, 36), page, QRect(0, index * kScrollPerFrame, page.width(), kHeight - 60));
    painter.fillRect(0, kHeight - 24, kWidth, 24, QColor(218, 220, 224));
    painter.setPen(QColor(60, 64, 67));
    painter.drawText(12, kHeight - 7,
                     QStringLiteral("Line %1    00:%2")
                         .arg(index * kScrollPerFrame / 19 + 1)
                         .arg(index / 10, 2, 10, QLatin1Char('0')));
    return frame;
}

long kilobytesFromStatus(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The child that runs our encoder: prints "wall cpu bytes workingKB peakKB".
int runOurs(int frameCount, const QString& outputPath) {
    const QImage page = makePage(frameCount);
    QList<QImage> frames;
    for (int i = 0; i < frameCount; ++i)
        frames.append(makeFrame(page, i));
    const long baseline = kilobytesFromStatus("VmRSS:");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const QByteArray gif = vantorell::GIFExporter::encode(frames, kFrameDelay, 0, 1100);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long peak = kilobytesFromStatus("VmHWM:");
    QFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(gif) != gif.size())
        return 1;
    std::printf("%.3f %.3f %lld %ld %ld\n", wall, cpuSeconds(after) - cpuSeconds(before),
                static_cast<long long>(gif.size()), peak - baseline, peak);
    return 0;
}

struct Measured {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    long peakKB = 0;
    std::string output;
};

// Runs a program to its end, with its standard output captured.
Measured run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    Measured measured;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        measured.output.append(buffer, size_t(got));
    close(pipeFds[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    measured.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.cpu = cpuSeconds(usage);
    measured.peakKB = usage.ru_maxrss;
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measured;
}

bool ffmpegAvailable() {
    return run({"sh", "-c", "command -v ffmpeg"}).ok;
}

void printRow(int frames, const char* encoder, double wall, double cpu, qint64 bytes, const QString& memory) {
    std::printf("%6d  %-34s %8.2f %8.2f %12lld  %s\n", frames, encoder, wall, cpu,
                static_cast<long long>(bytes), qPrintable(memory));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return runOurs(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));

    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {120, 360};
    const bool withPeer = ffmpegAvailable();
    if (!withPeer)
        std::printf("ffmpeg not found: run bench/setup for the side-by-side figures\n");

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::printf("%dx%d frames, %.2f s each\n", kWidth, kHeight, kFrameDelay);
    std::printf("%6s  %-34s %8s %8s %12s  %s\n", "frames", "encoder", "wall s", "cpu s", "bytes", "memory");
    for (const int count : counts) {
        QTemporaryDir folder;
        const std::string dir = folder.path().toStdString();

        const Measured ours = run({self, "--encode", std::to_string(count), dir + "/ours.gif"});
        double wall = 0;
        double cpu = 0;
        long long bytes = 0;
        long workingKB = 0;
        long peakKB = 0;
        if (!ours.ok || std::sscanf(ours.output.c_str(), "%lf %lf %lld %ld %ld", &wall, &cpu, &bytes,
                                    &workingKB, &peakKB) != 5) {
            std::printf("%6d  our encoder failed\n", count);
            continue;
        }
        printRow(count, "GIFExporter::encode", wall, cpu, bytes,
                 QStringLiteral("%1 MB beside the output (peak %2 MB with the frames held)")
                     .arg(std::max(0LL, workingKB - bytes / 1024) / 1024)
                     .arg(peakKB / 1024));
        if (!withPeer)
            continue;

        // ffmpeg reads the same pixels from a raw file, written before its clock starts.
        const QString rawPath = folder.filePath(QStringLiteral("frames.bgra"));
        {
            QFile raw(rawPath);
            if (!raw.open(QIODevice::WriteOnly))
                return 1;
            const QImage page = makePage(count);
            for (int i = 0; i < count; ++i) {
                const QImage frame = makeFrame(page, i);
                raw.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
            }
        }
        const std::vector<std::string> input = {
            "-f",          "rawvideo",
            "-pix_fmt",    "bgra",
            "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
            "-framerate",  "10",
            "-i",          rawPath.toStdString()};
        std::vector<std::string> first = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
        first.insert(first.end(), input.begin(), input.end());
        first.insert(first.end(), {"-vf", "palettegen", dir + "/palette.png"});
        std::vector<std::string> second = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
        second.insert(second.end(), input.begin(), input.end());
        second.insert(second.end(), {"-i", dir + "/palette.png", "-lavfi", "paletteuse", "-loop", "0",
                                     dir + "/ffmpeg.gif"});
        const Measured paletteGen = run(first);
        const Measured paletteUse = run(second);
        if (!paletteGen.ok || !paletteUse.ok) {
            std::printf("%6d  ffmpeg failed\n", count);
            continue;
        }
        const qint64 peerBytes = QFileInfo(folder.filePath(QStringLiteral("ffmpeg.gif"))).size();
        const double peerWall = paletteGen.wall + paletteUse.wall;
        printRow(count, "ffmpeg palettegen + paletteuse", peerWall, paletteGen.cpu + paletteUse.cpu,
                 peerBytes,
                 QStringLiteral("peak %1 MB (passes %2 + %3 MB)")
                     .arg(std::max(paletteGen.peakKB, paletteUse.peakKB) / 1024)
                     .arg(paletteGen.peakKB / 1024)
                     .arg(paletteUse.peakKB / 1024));
        // Judged by: wall and CPU time each at most ffmpeg's, in the same run.
        std::printf("%6d  %-34s %7.2fx %7.2fx %11.2fx\n", count, "ratio ours/ffmpeg", wall / peerWall,
                    cpu / (paletteGen.cpu + paletteUse.cpu), double(bytes) / double(peerBytes));
    }
    return 0;
}
