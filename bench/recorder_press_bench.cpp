// A recording from the user's press, against `ffmpeg -f x11grab ... -c:v libx264 -preset veryfast`
// started at the same moment: the real `vantorell` binary on a private 1920x1080 Xvfb, its record
// selection opened with the hotkey and the whole display recorded from a Space sent by XTest, and
// stopped with the hotkey; ffmpeg spawned at that moment for as long. Both record a bar-code clock
// of the bench's own (the monotonic clock's milliseconds, redrawn every 2 ms) over a window whose
// colour changes ten times a second, and each file's first picture is read back: first frame -
// press is when the screen it shows was on screen, after the press. Frames delivered are the
// file's pictures that came from a grab (ffmpeg's copies of late frames and our closing repeat of
// the last picture left out), and of them those whose clock reading differs from the frame before
// (ffmpeg writes a frame for every grab, ours only for a changed screen); CPU per recorded second is the
// process's user + system time from the press until its file is complete (ffmpeg's whole life), divided by
// press to stop. Turns alternate, run by run, quiet and with a busy loop on every core; medians and their
// ratios are printed. With --table, it also makes five launches per format (MP4 with sound, MP4 without, GIF)
// and load, each recording twice (the first after launch by Space over the display, a later one by
// a drag's release over the clock), and prints first frame - press, length - (press to stop) and
// whether the file has a sound track. Every row also gives the file's first second frame by frame:
// the frames in it, the largest gap between frame times and the largest |shown - stamp| (a frame's
// clock against the moment its time in the file stands for: the press plus its time for ours,
// whose movie starts at the press; ffmpeg's first picture plus its time for ffmpeg's, whose movie
// starts there), and in brackets the part of them the clock window's own redraw record does not
// account for (the clock starved on a busy machine). Passes or fails on nothing.
//
//   bench_recorder_press                 three turns each, 4 s recordings
//   bench_recorder_press 5 6             five turns each, 6 s recordings
//   bench_recorder_press 3 4 --table     and the table
//   bench_recorder_press --first 10      only the first recording after each of ten launches per
//                                        format, quiet and busy, beside ffmpeg's
//   bench_recorder_press --sound 10 4    ten MP4s with sound of 4 s after one launch (the first
//                                        after launch among them), for a player buffering 20 ms
//                                        ahead and one at its default, quiet and busy, beside
//                                        `ffmpeg -f x11grab -f pulse -i default` at the same press:
//                                        first audible sound - press (the file's start for ffmpeg,
//                                        whose movie starts at its first sound), dropouts (runs of
//                                        2 ms of silence inside the steady tone) per minute, and the
//                                        first second's frames

#include "ClockFrames.h"
#include "CpuHog.h"
#include "MediaProbe.h"
#include "PrivateSession.h"
#include "PulseAudioServer.h"
#include "ScreenClock.h"
#include "ToneStrength.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantorell;
namespace ScreenClock = vantorell::testing::ScreenClock;

namespace {

const QSize kScreen(1920, 1080);
const QPoint kClockPlace(120, 160);
const QRect kDraggedArea(100, 140, 640, 120);
const QRect kChanging(200, 300, 1600, 700);

bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(10);
    }
    return false;
}

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The CPU seconds (user + system) a process has used so far; negative when it is gone.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// The test session's X server, as XTest input and window queries of the bench's own.
class Display {
public:
    explicit Display(const QString& name)
        : connection_(xcb_connect(name.toLocal8Bit().constData(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        minKeycode_ = setup->min_keycode;
        auto* mapping = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        if (mapping) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
            const int perCode = mapping->keysyms_per_keycode;
            const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
            keysyms_.assign(syms, syms + count);
            perCode_ = perCode;
            free(mapping);
        }
    }
    ~Display() { xcb_disconnect(connection_); }

    xcb_keycode_t keycode(xcb_keysym_t sym) const {
        for (std::size_t i = 0; perCode_ > 0 && i < keysyms_.size(); ++i)
            if (keysyms_[i] == sym)
                return xcb_keycode_t(minKeycode_ + int(i) / perCode_);
        return 0;
    }
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? screen_->root : XCB_NONE, std::int16_t(x),
                            std::int16_t(y), 0);
    }
    void hotkey() {
        const xcb_keycode_t control = keycode(0xffe3), shift = keycode(0xffe1), zero = keycode('0');
        fake(XCB_KEY_PRESS, control);
        fake(XCB_KEY_PRESS, shift);
        fake(XCB_KEY_PRESS, zero);
        fake(XCB_KEY_RELEASE, zero);
        fake(XCB_KEY_RELEASE, shift);
        fake(XCB_KEY_RELEASE, control);
        sync();
    }
    void space() {
        fake(XCB_KEY_PRESS, keycode(' '));
        fake(XCB_KEY_RELEASE, keycode(' '));
        sync();
    }
    // The mapped top-level windows' sizes.
    std::vector<QSize> mappedSizes() {
        std::vector<QSize> sizes;
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        if (!tree)
            return sizes;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                sizes.emplace_back(geometry->width, geometry->height);
            free(attributes);
            free(geometry);
        }
        free(tree);
        return sizes;
    }
    bool fullScreenShown() {
        const std::vector<QSize> sizes = mappedSizes();
        return std::find(sizes.begin(), sizes.end(), kScreen) != sizes.end();
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    int minKeycode_ = 8;
    int perCode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

// What one file says of the press and the stop.
struct Reading {
    bool ok = false;
    double firstAfterPress = NAN; // seconds
    double length = NAN;          // seconds
    int frames = 0;
    // Frames that show a clock reading other than the frame before: ffmpeg writes a frame for every
    // grab, also when the screen has not changed since (the clock program starved on a busy
    // machine), where ours writes none.
    int distinct = 0;
    bool sound = false;
    testing::FirstSecond firstSecond;
};

testing::FirstSecond readFirstSecond(const QString& path, qint64 origin, const QRect& recorded,
                                     const QString& redrawRecord);

// With `redrawRecord`, also the first second from the press on.
Reading readFile(const QString& path, qint64 pressed, const QRect& recorded, int closingCopies,
                 const QString& redrawRecord = {}) {
    Reading reading;
    const QJsonObject probed = testing::probeMedia(path);
    const QJsonObject video = testing::probedStream(probed, QStringLiteral("video"));
    const QSize size(video.value(QStringLiteral("width")).toInt(),
                     video.value(QStringLiteral("height")).toInt());
    if (size.isEmpty())
        return reading;
    reading.length = probed.value(QStringLiteral("format"))
                         .toObject()
                         .value(QStringLiteral("duration"))
                         .toString()
                         .toDouble();
    reading.sound = !testing::probedStream(probed, QStringLiteral("audio")).isEmpty();
    const double scale = double(size.width()) / recorded.width();
    const QRect clock =
        QRectF(QPointF(kClockPlace - recorded.topLeft()) * scale, QSizeF(ScreenClock::size()) * scale)
            .toAlignedRect() &
        QRect(QPoint(0, 0), size);
    const std::vector<testing::MovieFrame> frames = testing::movieFrames(path, clock);
    if (frames.empty())
        return reading;
    reading.frames = std::max(0, int(frames.size()) - closingCopies);
    const QRectF place(QPointF(0, 0), QSizeF(ScreenClock::size()) * scale);
    if (const auto shown = ScreenClock::read(frames.front().picture, place, pressed))
        reading.firstAfterPress = double(*shown - pressed) / 1000.0;
    std::optional<qint64> before;
    for (int index = 0; index < reading.frames; ++index) {
        const auto shown = ScreenClock::read(frames[std::size_t(index)].picture, place, pressed);
        if (shown && shown != before)
            ++reading.distinct;
        before = shown;
    }
    reading.ok = true;
    if (!redrawRecord.isEmpty())
        reading.firstSecond = readFirstSecond(path, pressed, recorded, redrawRecord);
    return reading;
}

// The file's first second against the clock, from `origin` on.
testing::FirstSecond readFirstSecond(const QString& path, qint64 origin, const QRect& recorded,
                                     const QString& redrawRecord) {
    const QJsonObject video = testing::probedStream(testing::probeMedia(path), QStringLiteral("video"));
    const QSize size(video.value(QStringLiteral("width")).toInt(),
                     video.value(QStringLiteral("height")).toInt());
    return testing::readFirstSecond(path, testing::clockInFrames(kClockPlace, recorded, size), origin,
                                    testing::ScreenClock::redraws(redrawRecord));
}

constexpr const char* kFirstSecondHeader = "1st s: frames gap ms (missed) |shown-stamp| ms (misplaced)";

// The columns of kFirstSecondHeader.
std::string firstSecondColumns(const testing::FirstSecond& first) {
    char text[96];
    std::snprintf(text, sizeof text, "%4d %6.1f (%5.1f) %6.1f (%5.1f)", first.frames,
                  first.largestGap * 1000.0, first.largestMissedChange * 1000.0, first.largestOffset * 1000.0,
                  first.largestMisplacement * 1000.0);
    return text;
}

enum class Format { mp4WithSound, mp4, gif };
const char* formatName(Format format) {
    switch (format) {
    case Format::mp4WithSound:
        return "MP4 with sound";
    case Format::mp4:
        return "MP4 without sound";
    case Format::gif:
        return "GIF";
    }
    return "";
}

class Session {
public:
    explicit Session(testing::PulseAudioServer::Buffering buffering = testing::PulseAudioServer::Buffering::lowLatency)
        : xvfb_(QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                {QStringLiteral("-br")}) {
        environment_ = testing::privateSessionEnvironment(QProcessEnvironment::systemEnvironment(),
                                                          xvfb_.displayName(), home_.path(), runtime_.path());
        environment_.insert(QStringLiteral("PULSE_SERVER"), sound_.address());
        sound_.play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 3600, buffering);
        startHelper(QStringLiteral(VANTORELL_CHANGING_WINDOW_PATH),
                    {QString::number(kChanging.x()), QString::number(kChanging.y()),
                     QString::number(kChanging.width()), QString::number(kChanging.height())});
        startHelper(QStringLiteral(VANTORELL_CLOCK_WINDOW_PATH),
                    {QString::number(kClockPlace.x()), QString::number(kClockPlace.y()), redrawRecord()});
        display_ = std::make_unique<Display>(xvfb_.displayName());
    }
    ~Session() {
        stopApp();
        for (auto& helper : helpers_) {
            helper->kill();
            helper->waitForFinished(5000);
        }
    }
    bool isRunning() const { return xvfb_.isRunning() && sound_.isRunning(); }
    const QProcessEnvironment& environment() const { return environment_; }
    QString displayName() const { return xvfb_.displayName(); }
    QString folder() const { return home_.filePath(QStringLiteral("Shots")); }
    QString redrawRecord() const { return runtime_.filePath(QStringLiteral("clock-redraws")); }
    Display& display() { return *display_; }

    void choose(Format format) {
        QSettings settings(home_.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.setValue(QStringLiteral("vantorell.autoDismissOverlay"), false);
        settings.setValue(QStringLiteral("vantorell.saveFolderPath"), folder());
        settings.setValue(QStringLiteral("vantorell.recordingFormat"),
                          format == Format::gif ? QStringLiteral("gif") : QStringLiteral("mp4"));
        settings.setValue(QStringLiteral("vantorell.recordSystemAudio"), format == Format::mp4WithSound);
        settings.setValue(QStringLiteral("vantorell.recordMicrophone"), false);
        settings.setValue(QStringLiteral("vantorell.recordClickHighlights"), false);
        settings.setValue(QStringLiteral("vantorell.recordKeystrokeHUD"), false);
    }

    bool startApp() {
        stopApp();
        const std::size_t before = display_->mappedSizes().size();
        app_.setProcessEnvironment(environment_);
        app_.start(QStringLiteral(VANTORELL_APP_PATH), {});
        if (!app_.waitForStarted(10000))
            return false;
        // It takes its hotkeys before it shows its first window (the bar).
        return waitFor([&] { return display_->mappedSizes().size() > before; });
    }
    void stopApp() {
        if (app_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(app_.processId()), SIGTERM);
        if (!app_.waitForFinished(10000))
            app_.kill();
        app_.waitForFinished(5000);
    }
    qint64 appPid() const { return app_.processId(); }

    // One recording by the app: the selection opened, the press (Space or the drag's release), the
    // stop `seconds` later; the file once it is complete, with the press and stop moments and the
    // app's CPU from the press until then.
    struct Run {
        QString file;
        qint64 pressed = 0;
        qint64 stopped = 0;
        double cpuSeconds = NAN;
    };
    Run record(double seconds, bool drag, const QString& pattern) {
        Run run;
        const QStringList before = QDir(folder()).entryList({pattern}, QDir::Files);
        display_->hotkey();
        if (!waitFor([&] { return display_->fullScreenShown(); }))
            return run;
        // What a user takes to choose.
        QThread::msleep(500);
        if (drag) {
            display_->fake(XCB_MOTION_NOTIFY, 0, kDraggedArea.left(), kDraggedArea.top());
            display_->fake(XCB_BUTTON_PRESS, 1);
            display_->fake(XCB_MOTION_NOTIFY, 0, kDraggedArea.center().x(), kDraggedArea.center().y());
            display_->fake(XCB_MOTION_NOTIFY, 0, kDraggedArea.right() + 1, kDraggedArea.bottom() + 1);
            display_->sync();
            QThread::msleep(50);
        }
        const double cpuBefore = cpuSecondsOf(appPid());
        run.pressed = ScreenClock::now();
        if (drag) {
            display_->fake(XCB_BUTTON_RELEASE, 1);
            display_->sync();
        } else {
            display_->space();
        }
        QThread::msleep(static_cast<unsigned long>(seconds * 1000));
        run.stopped = ScreenClock::now();
        display_->hotkey();
        // Complete once it takes its name and reads whole.
        waitFor(
            [&] {
                for (const QString& name : QDir(folder()).entryList({pattern}, QDir::Files))
                    if (!before.contains(name)) {
                        const QString path = QDir(folder()).filePath(name);
                        if (QFileInfo(path).size() > 0 && !testing::probeMedia(path).isEmpty()) {
                            run.file = path;
                            return true;
                        }
                    }
                return false;
            },
            60000);
        run.cpuSeconds = cpuSecondsOf(appPid()) - cpuBefore;
        return run;
    }

private:
    void startHelper(const QString& program, const QStringList& arguments) {
        auto& helper = helpers_.emplace_back(std::make_unique<QProcess>());
        helper->setProcessEnvironment(environment_);
        helper->start(program, arguments);
        helper->waitForStarted(10000);
        QByteArray said;
        waitFor([&] {
            helper->waitForReadyRead(50);
            said += helper->readAllStandardOutput();
            return said.contains("ready");
        });
    }

    testing::XvfbServer xvfb_;
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    testing::PulseAudioServer sound_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> helpers_;
    std::unique_ptr<Display> display_;
    QProcess app_;
};

struct PeerRun {
    Reading reading;
    double cpuSeconds = NAN;
};

// ffmpeg spawned at the press for `seconds`; its CPU over its whole life.
PeerRun recordWithFFmpeg(Session& session, double seconds, const QString& path, bool withSound = false) {
    QFile::remove(path);
    const std::string display = session.displayName().toStdString() + "+0,0";
    const std::string length = QString::number(seconds, 'f', 3).toStdString();
    const std::string size = std::to_string(kScreen.width()) + "x" + std::to_string(kScreen.height());
    const std::string output = path.toStdString();
    std::vector<std::string> arguments{
        "ffmpeg",  "-nostdin",   "-v",          "error",       "-f",      "x11grab",  "-draw_mouse",
        "1",       "-framerate", "60",          "-video_size", size,      "-t",       length,
        "-i",      display,      "-c:v",        "libx264",     "-preset", "veryfast", "-pix_fmt",
        "yuv420p", "-vsync",     "passthrough", "-y",          output};
    if (withSound) {
        // The sound server's default source, the speakers' monitor, as the second input.
        const std::vector<std::string> sound{"-t", length, "-f", "pulse", "-i", "default", "-c:a", "aac"};
        arguments.insert(arguments.begin() + 16, sound.begin(), sound.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QByteArray environmentDisplay = "DISPLAY=" + session.displayName().toLocal8Bit();
    QByteArray environmentSound =
        "PULSE_SERVER=" + session.environment().value(QStringLiteral("PULSE_SERVER")).toLocal8Bit();
    char* environment[] = {environmentDisplay.data(), environmentSound.data(), nullptr};
    PeerRun run;
    pid_t pid = -1;
    const qint64 pressed = ScreenClock::now();
    if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environment) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage resources{};
    ::wait4(pid, &status, 0, &resources);
    run.cpuSeconds = double(resources.ru_utime.tv_sec) + resources.ru_utime.tv_usec / 1e6 +
                     double(resources.ru_stime.tv_sec) + resources.ru_stime.tv_usec / 1e6;
    run.reading = readFile(path, pressed, QRect(QPoint(0, 0), kScreen), 0);
    if (run.reading.ok && !std::isnan(run.reading.firstAfterPress))
        run.reading.firstSecond =
            readFirstSecond(path, pressed + std::llround(run.reading.firstAfterPress * 1000.0),
                            QRect(QPoint(0, 0), kScreen), session.redrawRecord());
    return run;
}

void printComparison(Session& session, int turns, double seconds, bool busy) {
    session.choose(Format::mp4);
    if (!session.startApp()) {
        std::printf("the app did not start\n");
        return;
    }
    std::vector<double> oursFirst, theirsFirst, oursFrames, theirsFrames, oursCpu, theirsCpu, oursDistinct,
        theirsDistinct, oursPerFrame, theirsPerFrame;
    const QString theirs = QDir(session.folder()).filePath(QStringLiteral("ffmpeg.mp4.part"));
    std::printf("\n%s: %-8s %16s %10s %9s %18s  %s\n", busy ? "busy loop per core" : "quiet", "",
                "first - press ms", "frames", "distinct", "CPU s per rec. s", kFirstSecondHeader);
    for (int turn = 0; turn < turns; ++turn) {
        // Our closing repeat of the last picture: VideoWriterCoordinator::closingFrames.
        const Session::Run run = session.record(seconds, false, QStringLiteral("*.mp4"));
        const double recorded = double(run.stopped - run.pressed) / 1000.0;
        const Reading ours =
            run.file.isEmpty()
                ? Reading{}
                : readFile(run.file, run.pressed, QRect(QPoint(0, 0), kScreen), 5, session.redrawRecord());
        if (!run.file.isEmpty())
            QFile::remove(run.file);
        std::printf("  app     %16.1f %10d %9d %18.3f  %s\n", ours.firstAfterPress * 1000.0, ours.frames,
                    ours.distinct, run.cpuSeconds / recorded, firstSecondColumns(ours.firstSecond).c_str());
        oursDistinct.push_back(ours.distinct);
        oursPerFrame.push_back(run.cpuSeconds / std::max(1, ours.frames) * 1000.0);
        oursFirst.push_back(ours.firstAfterPress * 1000.0);
        oursFrames.push_back(ours.frames);
        oursCpu.push_back(run.cpuSeconds / recorded);

        QDir(session.folder()).mkpath(QStringLiteral("."));
        const PeerRun peer = recordWithFFmpeg(session, seconds, theirs + QStringLiteral(".mp4"));
        std::printf("  ffmpeg  %16.1f %10d %9d %18.3f  %s\n", peer.reading.firstAfterPress * 1000.0,
                    peer.reading.frames, peer.reading.distinct, peer.cpuSeconds / seconds,
                    firstSecondColumns(peer.reading.firstSecond).c_str());
        theirsDistinct.push_back(peer.reading.distinct);
        theirsPerFrame.push_back(peer.cpuSeconds / std::max(1, peer.reading.frames) * 1000.0);
        theirsFirst.push_back(peer.reading.firstAfterPress * 1000.0);
        theirsFrames.push_back(peer.reading.frames);
        theirsCpu.push_back(peer.cpuSeconds / seconds);
        QFile::remove(theirs + QStringLiteral(".mp4"));
    }
    std::printf(
        "  median  app %.1f ms / ffmpeg %.1f ms first - press; frames %.0f / %.0f (%.3fx); distinct %.0f / "
        "%.0f (%.3fx); CPU per recorded second %.3f / %.3f s (%.3fx)\n",
        median(oursFirst), median(theirsFirst), median(oursFrames), median(theirsFrames),
        median(oursFrames) / median(theirsFrames), median(oursDistinct), median(theirsDistinct),
        median(oursDistinct) / median(theirsDistinct), median(oursCpu), median(theirsCpu),
        median(oursCpu) / median(theirsCpu));
    // On a busy machine both lose frames, and with them CPU time: per frame written, the work
    // compares whatever each kept up with.
    std::printf("  median  CPU per frame written %.2f / %.2f ms (%.3fx)\n", median(oursPerFrame),
                median(theirsPerFrame), median(oursPerFrame) / median(theirsPerFrame));
    std::fflush(stdout);
    session.stopApp();
}

void printTable(Session& session, double seconds, bool busy) {
    std::printf("\n%s: %-18s %-6s %18s %26s %7s  %s\n", busy ? "busy loop per core" : "quiet", "format",
                "which", "first - press ms", "length - (start..stop) ms", "sound", kFirstSecondHeader);
    for (const Format format : {Format::mp4WithSound, Format::mp4, Format::gif}) {
        session.choose(format);
        const QString pattern = format == Format::gif ? QStringLiteral("*.gif") : QStringLiteral("*.mp4");
        for (int launch = 0; launch < 5; ++launch) {
            if (!session.startApp()) {
                std::printf("the app did not start\n");
                return;
            }
            for (const bool later : {false, true}) {
                const Session::Run run = session.record(seconds, later, pattern);
                const QRect recorded = later ? kDraggedArea : QRect(QPoint(0, 0), kScreen);
                const Reading reading =
                    run.file.isEmpty() ? Reading{}
                                       : readFile(run.file, run.pressed, recorded, 0, session.redrawRecord());
                std::printf("  %-18s %-6s %18.1f %26.1f %7s  %s\n", formatName(format),
                            later ? "later" : "first", reading.firstAfterPress * 1000.0,
                            (reading.length - double(run.stopped - run.pressed) / 1000.0) * 1000.0,
                            reading.sound ? "yes" : "no", firstSecondColumns(reading.firstSecond).c_str());
                std::fflush(stdout);
                if (!run.file.isEmpty())
                    QFile::remove(run.file);
            }
        }
    }
    session.stopApp();
}

// The first recording after each of `launches` launches per format, by Space over the whole display,
// with ffmpeg's first picture at a press of its own after each MP4 launch for comparison: what a
// fresh process meets for the first time lies on that press's way and on no later one's.
void printFirstAfterLaunch(Session& session, int launches, double seconds, bool busy) {
    std::printf("\n%s: first recording after launch  %16s  %s\n", busy ? "busy loop per core" : "quiet",
                "first - press ms", kFirstSecondHeader);
    std::vector<double> peer;
    const auto row = [](const char* who, const Reading& reading) {
        std::printf("  %-30s %16.1f  %s\n", who, reading.firstAfterPress * 1000.0,
                    firstSecondColumns(reading.firstSecond).c_str());
        std::fflush(stdout);
    };
    for (const Format format : {Format::mp4WithSound, Format::mp4, Format::gif}) {
        session.choose(format);
        const QString pattern = format == Format::gif ? QStringLiteral("*.gif") : QStringLiteral("*.mp4");
        std::vector<double> ours;
        for (int launch = 0; launch < launches; ++launch) {
            if (!session.startApp()) {
                std::printf("  (the app did not start)\n");
                return;
            }
            const Session::Run run = session.record(seconds, false, pattern);
            const Reading reading = run.file.isEmpty()
                                        ? Reading{}
                                        : readFile(run.file, run.pressed, QRect(QPoint(0, 0), kScreen), 0,
                                                   session.redrawRecord());
            if (!run.file.isEmpty())
                QFile::remove(run.file);
            session.stopApp();
            ours.push_back(reading.firstAfterPress * 1000.0);
            row(formatName(format), reading);
            if (format != Format::gif) {
                const QString path = QDir(session.folder()).filePath(QStringLiteral("ffmpeg.mp4"));
                const PeerRun theirs = recordWithFFmpeg(session, seconds, path);
                peer.push_back(theirs.reading.firstAfterPress * 1000.0);
                row("  ffmpeg", theirs.reading);
                QFile::remove(path);
            }
        }
        std::sort(ours.begin(), ours.end());
        std::printf("  %-30s first - press median %6.1f worst %6.1f\n", formatName(format), median(ours),
                    ours.empty() ? NAN : ours.back());
    }
    std::sort(peer.begin(), peer.end());
    std::printf("  %-30s first - press median %6.1f worst %6.1f\n", "ffmpeg", median(peer),
                peer.empty() ? NAN : peer.back());
    std::fflush(stdout);
}

// What a movie's sound holds of the steady tone: when it is first heard (the first 50 ms that
// carry it at half its usual loudness), and the runs of 2 ms of silence after that up to shortly
// before its end, per minute.
struct SoundReading {
    double firstAudible = NAN;
    double dropoutsPerMinute = NAN;
    int dropouts = 0;
};

SoundReading readSound(const QString& path) {
    SoundReading reading;
    const std::vector<float> sound = testing::playedSound(path);
    const std::vector<double> loudness = testing::windowLoudness(sound, 0.05);
    if (loudness.empty())
        return reading;
    const double usual = median(loudness);
    for (std::size_t index = 0; index < loudness.size(); ++index)
        if (loudness[index] >= usual / 2) {
            reading.firstAudible = double(index) * 0.05;
            break;
        }
    if (std::isnan(reading.firstAudible))
        return reading;
    const double end = double(sound.size()) / 48000 - 0.15;
    reading.dropouts = int(testing::silentRuns(sound, reading.firstAudible, end, 0.02f).size());
    reading.dropoutsPerMinute = reading.dropouts / std::max(1e-3, (end - reading.firstAudible) / 60.0);
    return reading;
}

void printSound(int recordings, double seconds, bool busy) {
    using Buffering = testing::PulseAudioServer::Buffering;
    for (const Buffering buffering : {Buffering::lowLatency, Buffering::playerDefault}) {
        Session session(buffering);
        std::unique_ptr<testing::CpuHog> hog;
        if (busy)
            hog = std::make_unique<testing::CpuHog>(session.environment());
        session.choose(Format::mp4WithSound);
        std::printf("\n%s, player %s: %-7s %14s %10s %13s  %s\n", busy ? "busy loop per core" : "quiet",
                    buffering == Buffering::lowLatency ? "20 ms ahead" : "at its default", "", "audible - press ms",
                    "dropouts", "per minute", kFirstSecondHeader);
        const qint64 launched = ScreenClock::now();
        if (!session.startApp()) {
            std::printf("the app did not start\n");
            continue;
        }
        std::vector<double> oursAudible, theirsAudible, oursDropouts, theirsDropouts;
        const QString theirs = QDir(session.folder()).filePath(QStringLiteral("ffmpeg-sound.mp4"));
        for (int turn = 0; turn < recordings; ++turn) {
            const Session::Run run = session.record(seconds, false, QStringLiteral("*.mp4"));
            if (run.file.isEmpty()) {
                std::printf("  app     (no file)\n");
                continue;
            }
            const Reading ours =
                readFile(run.file, run.pressed, QRect(QPoint(0, 0), kScreen), 5, session.redrawRecord());
            const SoundReading heard = readSound(run.file);
            QFile::remove(run.file);
            const std::string first = turn == 0 ? "  (first after launch, pressed " +
                                                      std::to_string(run.pressed - launched) + " ms after it)"
                                                : std::string();
            std::printf("  app     %14.1f %10d %13.1f  %s%s\n", heard.firstAudible * 1000.0, heard.dropouts,
                        heard.dropoutsPerMinute, firstSecondColumns(ours.firstSecond).c_str(), first.c_str());
            oursAudible.push_back(heard.firstAudible * 1000.0);
            oursDropouts.push_back(heard.dropoutsPerMinute);

            const PeerRun peer = recordWithFFmpeg(session, seconds, theirs, true);
            const SoundReading peerHeard = readSound(theirs);
            std::printf("  ffmpeg  %14.1f %10d %13.1f  %s\n", peerHeard.firstAudible * 1000.0, peerHeard.dropouts,
                        peerHeard.dropoutsPerMinute, firstSecondColumns(peer.reading.firstSecond).c_str());
            theirsAudible.push_back(peerHeard.firstAudible * 1000.0);
            theirsDropouts.push_back(peerHeard.dropoutsPerMinute);
            QFile::remove(theirs);
        }
        std::printf("  median  app %.1f ms / ffmpeg %.1f ms audible - press; dropouts per minute %.1f / %.1f\n",
                    median(oursAudible), median(theirsAudible), median(oursDropouts), median(theirsDropouts));
        std::fflush(stdout);
        session.stopApp();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--sound") {
        const int recordings = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 10;
        const double seconds = argc >= 4 ? std::max(1.0, std::atof(argv[3])) : 4.0;
        std::printf("1920x1080 at 60 fps, MP4 with the system's sound, a steady 440 Hz tone playing\n");
        for (const bool busy : {false, true})
            printSound(recordings, seconds, busy);
        return 0;
    }
    const bool firstOnly = argc >= 2 && std::string(argv[1]) == "--first";
    const int launches = firstOnly && argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const int turns = !firstOnly && argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const double seconds = !firstOnly && argc >= 3 ? std::max(1.0, std::atof(argv[2])) : 4.0;
    const bool table = !firstOnly && argc >= 4 && std::string(argv[3]) == "--table";
    Session session;
    if (!session.isRunning()) {
        std::fprintf(stderr, "the private X server or the sound server did not start\n");
        return 1;
    }
    std::printf(
        "1920x1080 at 60 fps; first - press: the clock in the file's first picture after the press\n");
    for (const bool busy : {false, true}) {
        std::unique_ptr<testing::CpuHog> hog;
        if (busy)
            hog = std::make_unique<testing::CpuHog>(session.environment());
        if (firstOnly) {
            printFirstAfterLaunch(session, launches, 2.0, busy);
            continue;
        }
        printComparison(session, turns, seconds, busy);
        if (table)
            printTable(session, 2.0, busy);
    }
    return 0;
}
