// Animated GIF encoding of a screen recording: our exporter against ffmpeg's two-pass
// palettegen/paletteuse on the same frames in the same run. Frames are 1100x618 screen-like
// pictures made here: a window whose text scrolls under a still title bar and sidebar.
//
// Each side runs in a process of its own so that its peak memory can be read alone. Our figure is
// the working memory on top of the frames the caller already holds (the recorder keeps them
// anyway) and of the GIF growing in memory; ffmpeg streams its frames from a file and its GIF to
// one, so its whole peak is working memory.
//
// Beside time and size, each GIF is read back with giflib and held against its source frames: the
// mean difference per colour channel says whether a faster encoder kept the look.
//
//   bench_gif [frame counts...]     (default 60 720; ffmpeg from bench/setup)
#include "VantorellCore/Export/GIFExporter.h"

#include <gif_lib.h>

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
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

struct GifReader {
    const QByteArray* bytes;
    qsizetype position = 0;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    const qsizetype available = std::min<qsizetype>(length, reader->bytes->size() - reader->position);
    std::memcpy(buffer, reader->bytes->constData() + reader->position, size_t(available));
    reader->position += available;
    return int(available);
}

// How far the GIF as a viewer shows it (each frame drawn over what the ones before left, by its
// disposal) lies from the frames it was made from: the mean absolute difference per colour channel
// over every pixel of every frame, in levels of 0-255; negative when giflib cannot read it.
double meanErrorAgainst(const QByteArray& bytes, const QImage& page, int frameCount) {
    GifReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readGif, &error);
    if (!gif)
        return -1;
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    double sum = 0;
    long long samples = 0;
    int frame = 0;
    std::vector<GifByteType> line;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    bool ok = true;
    while (ok && DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
            if (ok && code == GRAPHICS_EXT_FUNC_CODE && block)
                DGifExtensionToGCB(block[0], block + 1, &control);
            while (ok && block)
                ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK)
            break;
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const QImage before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas.copy() : QImage();
        line.resize(size_t(desc.Width));
        for (int y = 0; y < desc.Height && ok; ++y) {
            ok = DGifGetLine(gif, line.data(), desc.Width) == GIF_OK;
            if (desc.Top + y >= canvas.height())
                continue;
            auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(desc.Top + y));
            for (int x = 0; x < desc.Width && desc.Left + x < canvas.width(); ++x) {
                if (line[size_t(x)] == control.TransparentColor || !map || line[size_t(x)] >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[line[size_t(x)]];
                row[desc.Left + x] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
        if (frame < frameCount) {
            const QImage source = makeFrame(page, frame);
            const int width = std::min(source.width(), canvas.width());
            const int height = std::min(source.height(), canvas.height());
            for (int y = 0; y < height; ++y) {
                const auto* shown = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
                const auto* wanted = reinterpret_cast<const QRgb*>(source.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    sum += std::abs(qRed(shown[x]) - qRed(wanted[x])) +
                           std::abs(qGreen(shown[x]) - qGreen(wanted[x])) +
                           std::abs(qBlue(shown[x]) - qBlue(wanted[x]));
                    samples += 3;
                }
            }
        }
        ++frame;
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = desc.Top; y < std::min(desc.Top + desc.Height, canvas.height()); ++y)
                for (int x = desc.Left; x < std::min(desc.Left + desc.Width, canvas.width()); ++x)
                    canvas.setPixel(x, y, qRgb(0, 0, 0));
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
        control = {};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
    }
    DGifCloseFile(gif, &error);
    if (!ok || frame != frameCount || samples == 0)
        return -1;
    return sum / double(samples);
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

// The child that runs our encoder: prints "wall cpu bytes workingKB peakKB error".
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
    std::printf("%.3f %.3f %lld %ld %ld %.3f\n", wall, cpuSeconds(after) - cpuSeconds(before),
                static_cast<long long>(gif.size()), peak - baseline, peak,
                meanErrorAgainst(gif, page, frameCount));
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

void printRow(int frames, const char* encoder, double wall, double cpu, qint64 bytes, double error,
              const QString& memory) {
    std::printf("%6d  %-34s %8.2f %8.2f %7.2f %12lld %7.2f  %s\n", frames, encoder, wall, cpu,
                cpu * 1e3 / frames, static_cast<long long>(bytes), error, qPrintable(memory));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return runOurs(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    // The error of a GIF made elsewhere from the same frames: bench_gif --error FILE FRAMES
    if (argc == 4 && std::strcmp(argv[1], "--error") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const int frames = std::atoi(argv[3]);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        std::printf("%.3f\n", meanErrorAgainst(file.readAll(), makePage(frames), frames));
        return 0;
    }

    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {60, 720};
    const bool withPeer = ffmpegAvailable();
    if (!withPeer)
        std::printf("ffmpeg not found: run bench/setup for the side-by-side figures\n");

    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::printf("%dx%d frames, %.2f s each; ours and ffmpeg take turns, each in a process of its own.\n"
                "cpu is user + system time of all threads; error is the mean difference per colour channel\n"
                "(0-255) between the GIF as a viewer shows it and the frames it was made from.\n",
                kWidth, kHeight, kFrameDelay);
    std::printf("%6s  %-34s %8s %8s %7s %12s %7s  %s\n", "frames", "encoder", "wall s", "cpu s", "ms/frm",
                "bytes", "error", "memory");
    for (const int count : counts) {
        QTemporaryDir folder;
        const std::string dir = folder.path().toStdString();

        const Measured ours = run({self, "--encode", std::to_string(count), dir + "/ours.gif"});
        double wall = 0;
        double cpu = 0;
        long long bytes = 0;
        long workingKB = 0;
        long peakKB = 0;
        double error = 0;
        if (!ours.ok || std::sscanf(ours.output.c_str(), "%lf %lf %lld %ld %ld %lf", &wall, &cpu, &bytes,
                                    &workingKB, &peakKB, &error) != 6) {
            std::printf("%6d  our encoder failed\n", count);
            continue;
        }
        printRow(count, "GIFExporter::encode", wall, cpu, bytes, error,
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
        QFile peerFile(folder.filePath(QStringLiteral("ffmpeg.gif")));
        const QByteArray peerGif = peerFile.open(QIODevice::ReadOnly) ? peerFile.readAll() : QByteArray();
        const qint64 peerBytes = peerGif.size();
        const double peerWall = paletteGen.wall + paletteUse.wall;
        printRow(count, "ffmpeg palettegen + paletteuse", peerWall, paletteGen.cpu + paletteUse.cpu,
                 peerBytes, meanErrorAgainst(peerGif, makePage(count), count),
                 QStringLiteral("peak %1 MB (passes %2 + %3 MB)")
                     .arg(std::max(paletteGen.peakKB, paletteUse.peakKB) / 1024)
                     .arg(paletteGen.peakKB / 1024)
                     .arg(paletteUse.peakKB / 1024));
        // Judged by: wall and CPU time each at most half of ffmpeg's in the same run, bytes at most its.
        std::printf("%6d  %-34s %7.2fx %7.2fx %7s %11.2fx\n", count, "ratio ours/ffmpeg", wall / peerWall,
                    cpu / (paletteGen.cpu + paletteUse.cpu), "", double(bytes) / double(peerBytes));
    }
    return 0;
}
