// MP4 recording beside the ffmpeg command line, in the same run on the same frames:
//  - encoding 10 s of 1920x1080 screen-like frames at 30 and 60 fps: frames per second through
//    our writer (frames handed over as the recorder does, from one thread, offered again while
//    the encoder's queue is full) against ffmpeg reading the same raw BGRA frames from a pipe
//    and encoding them as a plain command line does (`-c:v libx264 -preset veryfast -pix_fmt
//    yuv420p`: x264's default constant quality and key frames);
//    file sizes, and each file's PSNR against the frames (measured by ffmpeg's psnr filter): at
//    equal PSNR, the sizes compare the encodings;
//  - mixing the two audio tracks of a 60 s recording into one: our mixer against
//    `ffmpeg -filter_complex amix` with the video copied.
// The frames are views into one tall page of text lines that scrolls by a few pixels a frame,
// with a status strip that changes every frame, so that making them costs next to nothing.
//
//   bench_mp4 [seconds]      (default 10; ffmpeg from scripts/install-deps.sh)
#include "Platform/Media/RecordingAudioMixer.h"
#include "Platform/Media/VideoStreamEncoder.h"
#include "Platform/Media/VideoWriterCoordinator.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace vantorell::platform;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kScrollPerFrame = 3;

// A tall page of UI text; frame i is the window onto it that starts i * kScrollPerFrame rows down.
QImage makePage(int frameCount) {
    QImage page(kWidth, kHeight + frameCount * kScrollPerFrame, QImage::Format_RGB32);
    page.fill(QColor(252, 252, 250));
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    int line = 0;
    for (int y = 20; y < page.height(); y += 21, ++line) {
        if (line % 19 == 7) {
            painter.fillRect(300, y - 15, kWidth - 700, 60, QColor(232, 240, 254));
            y += 44;
            continue;
        }
        painter.fillRect(0, y - 15, 260, 21, QColor(241, 243, 244));
        painter.setPen(line % 7 == 0 ? QColor(26, 115, 232) : QColor(32, 33, 36));
        painter.drawText(
            320, y,
            QStringLiteral("%1  The recorder hands every frame to the writer as it comes and never "
                           "waits for the encoder (%2 ms, %3 frames).")
                .arg(line, 5)
                .arg(line * 37 % 1000)
                .arg(line * 13 % 97));
    }
    return page;
}

QImage frameView(const QImage& page, int index) {
    return QImage(page.constBits() + static_cast<qsizetype>(index) * kScrollPerFrame * page.bytesPerLine(),
                  kWidth, kHeight, page.bytesPerLine(), QImage::Format_RGB32);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ffmpeg with `arguments`, writing what `feed` produces to its standard input. Returns the
// wall time, and what it printed on standard error in `errors`.
double runFfmpeg(const std::vector<std::string>& arguments, const std::function<void(int fd)>& feed,
                 std::string* errors = nullptr) {
    int input[2];
    int errorPipe[2];
    if (::pipe(input) != 0 || ::pipe(errorPipe) != 0)
        return NAN;
    std::vector<char*> argv;
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(errorPipe[0]);
        return NAN;
    }
    std::string collected;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(errorPipe[0], buffer, sizeof buffer)) > 0)
            collected.append(buffer, static_cast<std::size_t>(got));
    });
    if (feed)
        feed(input[1]);
    ::close(input[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double elapsed = secondsSince(start);
    reader.join();
    ::close(errorPipe[0]);
    if (errors)
        *errors = collected;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : NAN;
}

void writeFrames(int fd, const QImage& page, int frames) {
    for (int i = 0; i < frames; ++i) {
        const QImage frame = frameView(page, i);
        for (int y = 0; y < kHeight; ++y) {
            const char* row = reinterpret_cast<const char*>(frame.constScanLine(y));
            std::size_t left = kWidth * 4;
            while (left > 0) {
                const ssize_t written = ::write(fd, row, left);
                if (written <= 0)
                    return;
                row += written;
                left -= static_cast<std::size_t>(written);
            }
        }
    }
}

std::vector<std::string> rawInput(int fps) {
    return {"-f",       "rawvideo",
            "-pix_fmt", "bgra",
            "-s",       std::to_string(kWidth) + "x" + std::to_string(kHeight),
            "-r",       std::to_string(fps),
            "-i",       "-"};
}

// The average PSNR of `file` against the raw frames, as ffmpeg's psnr filter measures it; the
// frames are turned into YUV with the colour matrix the file was made with.
double psnrOf(const QString& file, const QImage& page, int frames, int fps, const char* matrix) {
    std::vector<std::string> arguments{"-i", file.toStdString()};
    const auto raw = rawInput(fps);
    arguments.insert(arguments.end(), raw.begin(), raw.end());
    // Both sides renumbered frame by frame on one time base, so that the filter pairs frame i with i.
    const std::string renumber = "settb=1/" + std::to_string(fps) + ",setpts=N";
    arguments.insert(arguments.end(), {"-lavfi",
                                       "[0:v]" + renumber + "[a];[1:v]scale=out_color_matrix=" + matrix +
                                           ":out_range=tv,format=yuv420p," + renumber + "[b];[a][b]psnr",
                                       "-f", "null", "-"});
    std::string errors;
    runFfmpeg(
        arguments, [&](int fd) { writeFrames(fd, page, frames); }, &errors);
    const auto at = errors.find("average:");
    return at == std::string::npos ? NAN : std::atof(errors.c_str() + at + 8);
}

double ourEncode(const QString& path, const QImage& page, int frames, int fps) {
    const auto start = Clock::now();
    VideoWriterCoordinator writer(path, kWidth, kHeight, false, false, fps);
    const MediaTime step = 1'000'000 / fps;
    for (int i = 0; i < frames; ++i) {
        const VideoFrame frame{frameView(page, i), 1'000'000 + i * step, FrameStatus::complete};
        while (!writer.stream(frame))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const bool written = writer.finish().hasVideo;
    return written ? secondsSince(start) : NAN;
}

double peerEncode(const QString& path, const QImage& page, int frames, int fps) {
    std::vector<std::string> arguments = rawInput(fps);
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", VideoStreamEncoder::preset, "-pix_fmt",
                                       "yuv420p", path.toStdString()});
    return runFfmpeg(arguments, [&](int fd) { writeFrames(fd, page, frames); });
}

void encodeBench(const QTemporaryDir& folder, double seconds) {
    std::printf("Encoding %gs of %dx%d screen frames (H.264 %s, CRF %g)\n", seconds, kWidth, kHeight,
                VideoStreamEncoder::preset, VideoStreamEncoder::constantRateFactor);
    std::printf("%4s %10s %10s %7s %10s %10s %7s %9s %9s\n", "fps", "ours f/s", "ffmpeg f/s", "speed",
                "ours MB", "ffmpeg MB", "size", "ours dB", "ffmpeg dB");
    for (int fps : {30, 60}) {
        const int frames = static_cast<int>(std::lround(seconds * fps));
        const QImage page = makePage(frames);
        const QString ours = folder.path() + QStringLiteral("/ours-%1.mp4").arg(fps);
        const QString peer = folder.path() + QStringLiteral("/ffmpeg-%1.mp4").arg(fps);
        const double ourTime = ourEncode(ours, page, frames, fps);
        const double peerTime = peerEncode(peer, page, frames, fps);
        const double ourSize = static_cast<double>(QFileInfo(ours).size()) / 1e6;
        const double peerSize = static_cast<double>(QFileInfo(peer).size()) / 1e6;
        std::printf("%4d %10.1f %10.1f %6.2fx %10.2f %10.2f %6.2fx %9.2f %9.2f\n", fps, frames / ourTime,
                    frames / peerTime, peerTime / ourTime, ourSize, peerSize, ourSize / peerSize,
                    psnrOf(ours, page, frames, fps, "bt709"), psnrOf(peer, page, frames, fps, "bt601"));
        std::fflush(stdout);
    }
}

// A 60 s recording of small frames with a 440 Hz system sound and a 1 kHz microphone.
QString makeTwoTrackRecording(const QString& path) {
    VideoWriterCoordinator writer(path, 640, 360, true, true);
    const QImage page = makePage(0).copy(0, 0, 640, 360);
    constexpr int kAudioFrames = 960;
    auto sine = [](double frequency, int first) {
        AudioSampleBuffer buffer;
        buffer.data.resize(kAudioFrames * 4);
        auto* samples = reinterpret_cast<int16_t*>(buffer.data.data());
        for (int i = 0; i < kAudioFrames; ++i)
            samples[2 * i] = samples[2 * i + 1] =
                static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * (first + i) / 48000));
        return buffer;
    };
    for (int tick = 0; tick < 60 * 50; ++tick) {
        const MediaTime time = 1'000'000 + tick * 20'000LL;
        if (tick % 2 == 0) {
            while (!writer.stream(VideoFrame{page, time, FrameStatus::complete}))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto [type, frequency] :
             {std::pair{SampleOutputType::audio, 440.0}, {SampleOutputType::microphone, 1000.0}}) {
            AudioSampleBuffer buffer = sine(frequency, tick * kAudioFrames);
            buffer.presentationTime = time;
            while (!writer.stream(buffer, type))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return writer.finish().hasMicAudio ? writer.outputPath() : QString();
}

void mixBench(const QTemporaryDir& folder) {
    const QString source = makeTwoTrackRecording(folder.path() + QStringLiteral("/two-tracks.mp4"));
    if (source.isEmpty()) {
        std::printf("could not make the two-track recording\n");
        return;
    }
    const QString ours = folder.path() + QStringLiteral("/mixed.mp4");
    QFile::copy(source, ours);
    auto start = Clock::now();
    const bool mixed = RecordingAudioMixer::mixAudioTracksIntoSingleTrackIfPossible(ours);
    const double ourTime = mixed ? secondsSince(start) : NAN;
    const double peerTime = runFfmpeg({"-i", source.toStdString(), "-filter_complex",
                                       "[0:a:0][0:a:1]amix=inputs=2:duration=longest:normalize=0[a]", "-map",
                                       "0:v", "-map", "[a]", "-c:v", "copy", "-c:a", "aac", "-b:a", "160k",
                                       (folder.path() + QStringLiteral("/ffmpeg-mixed.mp4")).toStdString()},
                                      nullptr);
    std::printf("\nMixing the two audio tracks of a 60 s recording\n%10s %10s %7s\n", "ours s", "ffmpeg s",
                "time");
    std::printf("%10.3f %10.3f %6.2fx\n", ourTime, peerTime, ourTime / peerTime);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QTemporaryDir folder;
    encodeBench(folder, seconds);
    mixBench(folder);
    return 0;
}
