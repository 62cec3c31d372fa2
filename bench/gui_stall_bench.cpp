// How long the application's GUI thread stops answering, seen from outside: the real binary on a
// private 1920x1080 Xvfb under openbox, with a fresh home, probed every 10 ms all through a scenario.
//
// The probe is the window manager's own liveness check: a _NET_WM_PING client message sent to the
// application's windows (found by _NET_WM_PID), which Qt's xcb platform echoes to the root window
// from its GUI thread, whatever that thread is busy with. The longest time from a ping to its echo
// is the scenario's longest stall. Before anything else the probe is held against a small Qt
// program of this binary that blocks its GUI thread for a known time, and against the application
// stopped by SIGSTOP: both must show as stalls of at least that length.
//
// Every scenario launches the application once. Its first opening of the record selection after
// the launch is measured on its own (the longest stall, and the time from the hotkey until the
// selection covers the screen): it sets up what later openings reuse, and a user meets it first.
// Scenarios, each then run several times on that launch:
//   idle    nothing happens for 3 s;
//   burst   the record hotkey pressed 20 times 30 ms apart with one busy loop on each CPU the
//           application may run on (its affinity, from sched_getaffinity), each loop held to those
//           CPUs, until the selection is up; the load stops, Esc closes it;
//   record  an MP4 recording with system audio from a sound server that accepts and never answers:
//           the record hotkey, a dragged area, 2 s of recording, the hotkey again, until the file
//           is written; the longest stall of each part (opening the selection, the start and
//           the recording, the stop until the card) is printed apart.
// Prints every run's longest stall, and the median and worst of them, in milliseconds. Passes or
// fails on nothing. Usage: bench_gui_stall [runs] [path to vantorell] [scenario...]
#include "BenchImages.h"
#include "EventLoopWait.h"
#include "PrivateSession.h"
#include "SilentSoundServer.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "X11Ping.h"
#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vantorell::bench::median;

const QSize screenSize(1920, 1080);

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window of some process on the server, as far as the bench needs to know it.
struct SeenWindow {
    xcb_window_t id = XCB_NONE;
    bool viewable = false;
    QSize size;
};

// The windows of process `pid`: the root's children and their children (a window manager's frames
// hold the managed windows one level down).
std::vector<SeenWindow> windowsOf(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t pidAtom,
                                  std::uint32_t pid) {
    std::vector<xcb_window_t> candidates;
    xcb_query_tree_reply_t* top = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!top)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(top);
    const int count = xcb_query_tree_children_length(top);
    std::vector<xcb_query_tree_cookie_t> below;
    for (int i = 0; i < count; ++i) {
        candidates.push_back(children[i]);
        below.push_back(xcb_query_tree(connection, children[i]));
    }
    std::free(top);
    for (const xcb_query_tree_cookie_t& cookie : below)
        if (xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, cookie, nullptr)) {
            const xcb_window_t* inner = xcb_query_tree_children(reply);
            candidates.insert(candidates.end(), inner, inner + xcb_query_tree_children_length(reply));
            std::free(reply);
        }

    std::vector<xcb_get_property_cookie_t> pids;
    for (const xcb_window_t window : candidates)
        pids.push_back(xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<xcb_window_t> ours;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, pids[i], nullptr)) {
            if (xcb_get_property_value_length(reply) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == pid)
                ours.push_back(candidates[i]);
            std::free(reply);
        }

    std::vector<SeenWindow> seen;
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (const xcb_window_t window : ours) {
        attributes.push_back(xcb_get_window_attributes(connection, window));
        geometries.push_back(xcb_get_geometry(connection, window));
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SeenWindow window{ours[i], false, QSize()};
        if (auto* reply = xcb_get_window_attributes_reply(connection, attributes[i], nullptr)) {
            window.viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
        }
        if (auto* reply = xcb_get_geometry_reply(connection, geometries[i], nullptr)) {
            window.size = QSize(reply->width, reply->height);
            std::free(reply);
        }
        seen.push_back(window);
    }
    return seen;
}

// Pings every window of one process every 10 ms from a thread of its own, on a connection of its
// own, and keeps the longest wait for an echo since the last `begin()`. A ping still unanswered
// counts with the time it has waited so far.
class PingProbe {
public:
    PingProbe(const QString& display, std::uint32_t pid) : pid_(pid) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        ping_.emplace(connection_);
        pidAtom_ = internAtom(connection_, "_NET_WM_PID");
        // Qt sends its echo to the root for StructureNotify (and the window manager's redirect).
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }
    ~PingProbe() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        xcb_disconnect(connection_);
    }
    PingProbe(const PingProbe&) = delete;
    PingProbe& operator=(const PingProbe&) = delete;

    bool isRunning() const { return running_; }

    void begin() {
        const std::lock_guard lock(mutex_);
        worst_ = 0;
        answered_ = 0;
    }
    // The longest wait since begin(), in ms, counting the pings still waiting.
    double worst() {
        const std::lock_guard lock(mutex_);
        double worst = worst_;
        const Clock::time_point now = Clock::now();
        for (const auto& [serial, sent] : outstanding_)
            worst = std::max(worst, millisecondsBetween(sent, now));
        return worst;
    }
    int answered() {
        const std::lock_guard lock(mutex_);
        return answered_;
    }
    // Waits until the process has answered a ping (its windows exist and its GUI thread runs).
    bool waitForAnswer(int milliseconds) {
        const int before = answered();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            if (answered() > before)
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // Waits until a ping sent after this call is answered: whatever the application was doing when
    // the caller saw a state (a window mapped but not yet painted) has then been done and counted.
    bool settle(int milliseconds) {
        std::uint32_t sent;
        {
            const std::lock_guard lock(mutex_);
            sent = lastSent_;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            {
                const std::lock_guard lock(mutex_);
                if (lastAnswered_ > sent)
                    return true;
            }
            QThread::msleep(5);
        }
        return false;
    }

private:
    void loop() {
        const auto interval = std::chrono::milliseconds(10);
        Clock::time_point nextPing = Clock::now();
        Clock::time_point nextScan = nextPing;
        std::vector<xcb_window_t> targets;
        std::uint32_t serial = 0;
        const int fd = xcb_get_file_descriptor(connection_);
        while (running_ && !xcb_connection_has_error(connection_)) {
            Clock::time_point now = Clock::now();
            if (now >= nextScan) {
                targets.clear();
                for (const SeenWindow& window : windowsOf(connection_, root_, pidAtom_, pid_))
                    targets.push_back(window.id);
                nextScan = Clock::now() + std::chrono::milliseconds(250);
            }
            now = Clock::now();
            if (now >= nextPing && !targets.empty()) {
                ++serial;
                // Every window gets the same serial: one that goes away between scans loses its
                // ping, the others still carry it.
                for (const xcb_window_t window : targets)
                    ping_->send(window, serial);
                xcb_flush(connection_);
                {
                    const std::lock_guard lock(mutex_);
                    outstanding_[serial] = now;
                    lastSent_ = serial;
                }
                nextPing = std::max(nextPing + interval, now);
            }
            const int wait = std::max<int>(
                1,
                int(std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count()));
            pollfd readable{fd, POLLIN, 0};
            ::poll(&readable, 1, std::min(wait, 10));
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if (const std::optional<std::uint32_t> echoed = ping_->echoed(event))
                    answer(*echoed, Clock::now());
                std::free(event);
            }
        }
    }

    // The application answers in order: pings older than the one answered were answered or lost
    // with a window that went away.
    void answer(std::uint32_t serial, Clock::time_point at) {
        const std::lock_guard lock(mutex_);
        const auto found = outstanding_.find(serial);
        if (found == outstanding_.end())
            return;
        worst_ = std::max(worst_, millisecondsBetween(found->second, at));
        ++answered_;
        lastAnswered_ = serial;
        outstanding_.erase(outstanding_.begin(), std::next(found));
    }

    std::uint32_t pid_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::optional<vantorell::testing::X11Ping> ping_;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    std::atomic<bool> running_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::uint32_t, Clock::time_point> outstanding_;
    double worst_ = 0;
    int answered_ = 0;
    std::uint32_t lastSent_ = 0;
    std::uint32_t lastAnswered_ = 0;
};

// Polls `condition` with the bench's own event loop running, until it holds or `milliseconds` pass.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    return vantorell::testing::waitUntil(condition, std::chrono::milliseconds(milliseconds));
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The private desktop: the X server, openbox, a fresh home, and one program under test on it.
class Desktop {
public:
    Desktop()
        : server_(QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                  {QStringLiteral("-br")}) {
        environment_ = QProcessEnvironment::systemEnvironment();
        if (!server_.isRunning() || !home_.isValid() || !runtime_.isValid())
            return;
        environment_ = vantorell::testing::privateSessionEnvironment(environment_, server_.displayName(),
                                                                     home_.path(), runtime_.path());
        windowManager_.setProcessEnvironment(environment_);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        connection_ = xcb_connect(server_.displayName().toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = internAtom(connection_, "_NET_WM_PID");
        const xcb_atom_t check = internAtom(connection_, "_NET_SUPPORTING_WM_CHECK");
        ready_ = windowManager_.waitForStarted(10000) &&
                 waitFor(
                     [&] {
                         auto* reply = xcb_get_property_reply(
                             connection_,
                             xcb_get_property(connection_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
                         const bool found = reply && xcb_get_property_value_length(reply) == 4;
                         std::free(reply);
                         return found;
                     },
                     20000);
    }
    ~Desktop() {
        stop(program_);
        stop(windowManager_);
        xcb_disconnect(connection_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isReady() const { return ready_; }
    const QString& display() const { return server_.displayName(); }
    QProcessEnvironment& environment() { return environment_; }
    QString saveFolder() const { return home_.filePath(QStringLiteral("Shots")); }

    void writeSettings(const QVariantMap& values) {
        QSettings settings(home_.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // Starts `path` with `arguments` and waits until one of its windows shows.
    std::optional<std::uint32_t> startProgram(const QString& path, const QStringList& arguments = {}) {
        stop(program_);
        program_.setProcessEnvironment(environment_);
        program_.setStandardOutputFile(QProcess::nullDevice());
        program_.setStandardErrorFile(QProcess::nullDevice());
        program_.start(path, arguments);
        if (!program_.waitForStarted(10000))
            return std::nullopt;
        const auto pid = std::uint32_t(program_.processId());
        if (!waitFor([&] { return !viewableWindowSizes().empty(); }, 60000))
            return std::nullopt;
        return pid;
    }
    QProcess& program() { return program_; }

    std::vector<QSize> viewableWindowSizes() {
        std::vector<QSize> sizes;
        for (const SeenWindow& window :
             windowsOf(connection_, root_, pidAtom_, std::uint32_t(program_.processId())))
            if (window.viewable)
                sizes.push_back(window.size);
        return sizes;
    }
    bool shows(const QSize& size) {
        const std::vector<QSize> sizes = viewableWindowSizes();
        return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
    }

    void xdotool(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(60000);
    }

private:
    vantorell::testing::XvfbServer server_;
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    QProcess windowManager_;
    QProcess program_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    bool ready_ = false;
};

void report(const char* name, const std::vector<double>& stalls) {
    std::printf("  %-7s", name);
    for (const double stall : stalls)
        std::printf(" %7.1f", stall);
    if (stalls.empty())
        std::printf("  (no run completed)\n");
    else
        std::printf("   | median %7.1f  worst %7.1f\n", median(stalls),
                    *std::max_element(stalls.begin(), stalls.end()));
    std::fflush(stdout);
}

// A window that blocks its GUI thread for `blockMs` once, a second after it shows.
int runBlocker(int argc, char** argv, int blockMs) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(200, 100);
    window.show();
    QTimer::singleShot(1000, [blockMs] { QThread::msleep(static_cast<unsigned long>(blockMs)); });
    return app.exec();
}

// Holds the probe against known stalls; returns whether it saw them.
bool checkProbe(const QString& self, const QString& appPath) {
    constexpr int blockMs = 600;
    // A ping goes out every 10 ms, so the first one caught by the block waits up to that much less.
    constexpr double seenAtLeast = blockMs - 20;
    bool sound = true;
    {
        Desktop desktop;
        if (!desktop.isReady()) {
            std::fprintf(stderr, "probe check: no desktop (Xvfb and openbox)\n");
            return false;
        }
        const auto pid = desktop.startProgram(self, {QStringLiteral("--block"), QString::number(blockMs)});
        if (!pid) {
            std::fprintf(stderr, "probe check: the blocking window did not show\n");
            return false;
        }
        PingProbe probe(desktop.display(), *pid);
        probe.waitForAnswer(10000);
        probe.begin();
        QThread::msleep(2500);
        const double seen = probe.worst();
        std::printf("probe check: a Qt window blocking its GUI thread %d ms -> longest answer %.1f ms\n",
                    blockMs, seen);
        sound = sound && seen >= seenAtLeast;
    }
    {
        Desktop desktop;
        desktop.writeSettings({{QStringLiteral("vantorell.showQuickGuideOnStartup"), false}});
        const auto pid = desktop.isReady() ? desktop.startProgram(appPath) : std::nullopt;
        if (!pid) {
            std::fprintf(stderr, "probe check: vantorell did not show a window\n");
            return false;
        }
        PingProbe probe(desktop.display(), *pid);
        probe.waitForAnswer(30000);
        probe.begin();
        QThread::msleep(1000);
        const double idle = probe.worst();
        probe.begin();
        ::kill(pid_t(*pid), SIGSTOP);
        QThread::msleep(blockMs);
        ::kill(pid_t(*pid), SIGCONT);
        QThread::msleep(500);
        const double stopped = probe.worst();
        std::printf("probe check: vantorell idle 1 s -> %.1f ms; stopped by SIGSTOP %d ms -> %.1f ms\n", idle,
                    blockMs, stopped);
        sound = sound && stopped >= seenAtLeast && idle < seenAtLeast;
    }
    return sound;
}

// One launch of the application for a scenario's runs.
struct AppUnderTest {
    Desktop desktop;
    std::unique_ptr<PingProbe> probe;
    // The longest stall of each part of a run, for scenarios that tell their parts apart.
    std::map<std::string, std::vector<double>> parts;

    // Ends the part of a run that began with the probe's last begin(), once the application has
    // caught up with what the caller saw, and begins the next.
    double endPart(const std::string& name) {
        probe->settle(60000);
        const double worst = probe->worst();
        parts[name].push_back(worst);
        probe->begin();
        return worst;
    }

    bool start(const QString& appPath) {
        desktop.writeSettings({{QStringLiteral("vantorell.showQuickGuideOnStartup"), false},
                               {QStringLiteral("vantorell.autoCopyOnCapture"), true},
                               {QStringLiteral("vantorell.autoDismissOverlay"), false},
                               {QStringLiteral("vantorell.saveFolderPath"), desktop.saveFolder()},
                               {QStringLiteral("vantorell.recordingFormat"), QStringLiteral("mp4")},
                               {QStringLiteral("vantorell.recordSystemAudio"), true},
                               {QStringLiteral("vantorell.recordMicrophone"), false},
                               {QStringLiteral("vantorell.recordClickHighlights"), false},
                               {QStringLiteral("vantorell.recordKeystrokeHUD"), false}});
        const auto pid = desktop.isReady() ? desktop.startProgram(appPath) : std::nullopt;
        if (!pid)
            return false;
        probe = std::make_unique<PingProbe>(desktop.display(), *pid);
        if (!probe->isRunning() || !probe->waitForAnswer(30000))
            return false;
        // The first opening after the launch, measured apart: the first grab sets up what later
        // ones reuse.
        probe->begin();
        const auto pressed = Clock::now();
        if (!openSelection(60000))
            return false;
        firstOpeningShownMs = millisecondsBetween(pressed, Clock::now());
        probe->settle(60000);
        firstOpeningStallMs = probe->worst();
        return closeSelection();
    }
    double firstOpeningShownMs = 0;
    double firstOpeningStallMs = 0;

    bool overlayShown() { return desktop.shows(screenSize); }
    bool openSelection(int milliseconds) {
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+0")});
        return waitFor([&] { return overlayShown(); }, milliseconds);
    }
    bool closeSelection() {
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        return waitFor([&] { return !overlayShown(); }, 60000);
    }
    // Lets the last events settle into the measure.
    double finish() {
        QThread::msleep(300);
        return probe->worst();
    }
};

// One busy loop on each CPU `pid` may run on, held to those CPUs, for the life of this object: the
// application's own CPUs all taken, however many the machine has.
class BusyLoops {
public:
    explicit BusyLoops(pid_t pid) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(pid, sizeof allowed, &allowed) != 0)
            return;
        for (int i = 0; i < CPU_COUNT(&allowed); ++i) {
            auto& loop = loops_.emplace_back(std::make_unique<QProcess>());
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted(10000))
                sched_setaffinity(pid_t(loop->processId()), sizeof allowed, &allowed);
        }
    }
    ~BusyLoops() {
        for (const auto& loop : loops_) {
            loop->kill();
            loop->waitForFinished(10000);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    // The CPUs `pid` may run on, and the CPUs online.
    static std::pair<int, int> cpusOf(pid_t pid) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int count = sched_getaffinity(pid, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
        return {count, int(std::thread::hardware_concurrency())};
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

std::optional<double> idleRun(AppUnderTest& app) {
    app.probe->begin();
    QThread::msleep(3000);
    return app.probe->worst();
}

std::optional<double> burstRun(AppUnderTest& app) {
    app.probe->begin();
    {
        const BusyLoops hog(pid_t(app.desktop.program().processId()));
        app.desktop.xdotool({QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("20"),
                             QStringLiteral("--delay"), QStringLiteral("30"),
                             QStringLiteral("ctrl+shift+0")});
        if (!waitFor([&] { return app.overlayShown(); }, 120000))
            return std::nullopt;
    }
    if (!app.closeSelection())
        return std::nullopt;
    return app.finish();
}

std::optional<double> recordRun(AppUnderTest& app) {
    const QDir folder(app.desktop.saveFolder());
    const QStringList before = folder.entryList({QStringLiteral("*.mp4")}, QDir::Files);
    app.probe->begin();
    if (!app.openSelection(60000))
        return std::nullopt;
    double worst = app.endPart("open the selection");
    app.desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("300"),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QStringLiteral("800"), QStringLiteral("500"), QStringLiteral("mousemove"),
                         QStringLiteral("1100"), QStringLiteral("700"), QStringLiteral("mouseup"),
                         QStringLiteral("1")});
    if (!waitFor([&] { return !app.overlayShown(); }, 60000))
        return std::nullopt;
    QThread::msleep(2000);
    worst = std::max(worst, app.endPart("start and record 2 s"));
    app.desktop.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+0")});
    const QSize card = vantorell::PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), screenSize)).size();
    const bool written = waitFor(
        [&] {
            return folder.entryList({QStringLiteral("*.mp4")}, QDir::Files).size() > before.size() &&
                   app.desktop.shows(card);
        },
        60000);
    if (!written)
        return std::nullopt;
    return std::max(worst, app.endPart("stop until the card"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--block") == 0)
        return runBlocker(argc, argv, std::atoi(argv[2]));

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString appPath =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../Sources/Vantorell/vantorell");
    QStringList scenarios;
    for (int i = 3; i < argc; ++i)
        scenarios << QString::fromLocal8Bit(argv[i]);
    if (scenarios.isEmpty())
        scenarios = {QStringLiteral("idle"), QStringLiteral("burst"), QStringLiteral("record")};
    if (!QFileInfo(appPath).isExecutable()) {
        std::fprintf(stderr, "vantorell not found at %s (pass its path)\n", qPrintable(appPath));
        return 1;
    }

    if (!checkProbe(QCoreApplication::applicationFilePath(), appPath)) {
        std::fprintf(stderr, "the probe does not see a blocked GUI thread: no figures\n");
        return 1;
    }

    std::printf("longest GUI stall (ping to echo) per run, %d runs on one launch per scenario, %dx%d under "
                "openbox (ms); each launch's first opening of the record selection apart\n",
                runs, screenSize.width(), screenSize.height());
    for (const QString& scenario : scenarios) {
        std::function<std::optional<double>(AppUnderTest&)> once;
        std::unique_ptr<vantorell::testing::SilentSoundServer> silent;
        if (scenario == QStringLiteral("idle")) {
            once = idleRun;
        } else if (scenario == QStringLiteral("burst")) {
            once = burstRun;
        } else if (scenario == QStringLiteral("record")) {
            once = recordRun;
            silent = std::make_unique<vantorell::testing::SilentSoundServer>();
        } else {
            std::fprintf(stderr, "unknown scenario %s\n", qPrintable(scenario));
            return 1;
        }
        AppUnderTest under;
        if (silent)
            under.desktop.environment().insert(QStringLiteral("PULSE_SERVER"), silent->address());
        if (!under.start(appPath)) {
            std::fprintf(stderr, "%s: the application did not start or open its selection\n",
                         qPrintable(scenario));
            continue;
        }
        std::vector<double> stalls;
        for (int run = 0; run < runs; ++run) {
            const std::optional<double> stall = once(under);
            if (!stall) {
                std::fprintf(stderr, "%s: run %d did not complete\n", qPrintable(scenario), run + 1);
                break;
            }
            stalls.push_back(*stall);
        }
        std::printf("  %-7s first opening of the record selection after launch: longest stall %.1f ms, "
                    "shown %.1f ms after the hotkey\n",
                    qPrintable(scenario), under.firstOpeningStallMs, under.firstOpeningShownMs);
        if (scenario == QStringLiteral("burst")) {
            const auto [allowed, online] = BusyLoops::cpusOf(pid_t(under.desktop.program().processId()));
            std::printf("  burst   %d busy loops, one on each CPU the application may run on (%d online)\n",
                        allowed, online);
        }
        report(qPrintable(scenario), stalls);
        for (const auto& [part, partStalls] : under.parts)
            std::printf("    %-22s median %7.1f  worst %7.1f\n", part.c_str(), median(partStalls),
                        *std::max_element(partStalls.begin(), partStalls.end()));
    }
    return 0;
}
