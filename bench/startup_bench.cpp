// Start-up time and idle memory of the application beside the flameshot tray daemon, each started
// the same way (fresh home, same environment) on one private X server with a tray and a session
// bus. Run bench/setup first to install the peer.
//
// Start-up is measured from the moment the process is spawned to the moment its event loop went
// idle: the CPU time of all its threads, sampled every 2 ms, after which it grew by less than 1 ms
// over the following 400 ms. Memory is read once idle: resident set (VmRSS) and proportional set
// (Pss, which shares the common libraries out between the processes that map them).
//
// A second launch while the first copy runs only asks that copy to show its bar again. The first
// copy's bar is closed first, as a user closes it (a click on its close control, which leaves the
// bar unmapped); then the second launch is timed from spawning it until the bar is mapped again,
// the bar being the top-level window named "Vantorell" of class vantorell, and to the launch's
// exit, by which the request has been handed over. Both programs are measured in turns, run by run.
#include "BenchImages.h"
#include "TestAppCommands.h"
#include "Vantorell/UI/Common/AppStyle.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

using vantorell::bench::median;

using Nanoseconds = qint64;

Nanoseconds cpuTime(qint64 pid) {
    Nanoseconds total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// A "Key:   1234 kB" line of a /proc file, in MiB.
double kilobytesField(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Run {
    double startMs = 0;
    double rssMiB = 0;
    double pssMiB = 0;
};

// Samples the process until it has been idle for a while; returns when its burst of start-up
// work ended, in ms since `clock` started, or nothing when it exited or never settled.
std::optional<double> waitUntilIdle(QProcess& process, const QElapsedTimer& clock) {
    constexpr Nanoseconds quietCpu = 1'000'000;
    constexpr qint64 quietWindowMs = 400;
    struct Sample {
        double ms;
        Nanoseconds cpu;
    };
    std::vector<Sample> samples;
    while (clock.elapsed() < 20000) {
        if (process.state() != QProcess::Running)
            return std::nullopt;
        samples.push_back({clock.nsecsElapsed() / 1e6, cpuTime(process.processId())});
        const Sample& now = samples.back();
        const auto windowStart = std::ranges::find_if(
            samples, [&](const Sample& sample) { return sample.ms >= now.ms - quietWindowMs; });
        if (samples.front().ms <= now.ms - quietWindowMs && now.cpu - windowStart->cpu < quietCpu) {
            const auto settled = std::ranges::find_if(
                samples, [&](const Sample& sample) { return now.cpu - sample.cpu < quietCpu; });
            return settled->ms;
        }
        QThread::msleep(2);
    }
    return std::nullopt;
}

// A fresh home and runtime folder for one launch (and the launches that join it).
struct Home {
    QTemporaryDir home;
    QTemporaryDir runtime;

    QProcessEnvironment environment(const QProcessEnvironment& base) {
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return environment;
    }
};

void start(QProcess& process, const QString& program, const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
}

void stop(QProcess& process) {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

std::optional<Run> runOnce(const QString& program, const QProcessEnvironment& base) {
    Home home;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    start(process, program, home.environment(base));
    if (!process.waitForStarted(10000))
        return std::nullopt;
    const std::optional<double> startMs = waitUntilIdle(process, clock);
    Run run;
    if (startMs) {
        run.startMs = *startMs;
        const qint64 pid = process.processId();
        run.rssMiB = kilobytesField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
        run.pssMiB = kilobytesField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
    }
    stop(process);
    if (!startMs)
        return std::nullopt;
    return run;
}

// The top-level windows of the display as the X server has them now.
class Windows {
public:
    explicit Windows(xcb_connection_t* connection) : connection_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    // The bar: a mapped top-level window named "Vantorell" whose class is the program's.
    std::optional<QRect> bar() {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (int i = 0; i < count; ++i)
            attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
        std::vector<xcb_window_t> mapped;
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t* reply =
                xcb_get_window_attributes_reply(connection_, attributes[size_t(i)], nullptr);
            if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE)
                mapped.push_back(children[i]);
            std::free(reply);
        }
        std::free(tree);
        std::optional<QRect> found;
        for (const xcb_window_t window : mapped) {
            if (found || property(window, XCB_ATOM_WM_NAME) != "Vantorell" ||
                property(window, XCB_ATOM_WM_CLASS).split('\0').value(1).toLower() != "vantorell")
                continue;
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
            if (geometry)
                found = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        return found;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;

    QByteArray property(xcb_window_t window, xcb_atom_t name) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (!reply)
            return {};
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }
};

// Where the bar's close control is on screen for a bar at `frame`: the bar's own view, laid out
// here at the same size with the application's style.
QPoint closeControlCentre(const QRect& frame) {
    const vantorell::CaptureHistoryStore history(15);
    vantorell::testing::TestAppCommands commands;
    vantorell::QuickCaptureBarView view(history, nullptr, commands, {}, {});
    view.setFixedSize(frame.size());
    view.show();
    const QAbstractButton* button = view.hideButton();
    return frame.topLeft() + button->mapTo(&view, button->rect().center());
}

// Polls `condition` about every half millisecond for at most `limitMs` after `clock` started;
// the milliseconds since then when it first held.
std::optional<double> timeUntil(const QElapsedTimer& clock, qint64 limitMs,
                                const std::function<bool()>& condition) {
    while (clock.elapsed() < limitMs) {
        if (condition())
            return clock.nsecsElapsed() / 1e6;
        QThread::usleep(500);
    }
    return std::nullopt;
}

struct SecondLaunch {
    // Nothing when the bar could not be closed first or did not come back.
    std::optional<double> barShownMs;
    std::optional<double> exitedMs;
    bool barClosed = false;
};

// The first copy started and idle, its bar closed with its close control and the copy idle again;
// then a second launch: until the bar is mapped again and until the launch exits.
std::optional<SecondLaunch> secondLaunchOnce(const QString& program, const QProcessEnvironment& base,
                                             xcb_connection_t* connection) {
    Home home;
    {
        // A relaunch is what someone who knows the program does: the first-run guide, which could
        // lie over the bar, is not shown.
        QSettings settings(home.home.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
    }
    const QProcessEnvironment environment = home.environment(base);
    Windows windows(connection);
    QProcess first;
    QElapsedTimer clock;
    clock.start();
    start(first, program, environment);
    std::optional<QRect> bar;
    if (!first.waitForStarted(10000) || !waitUntilIdle(first, clock) ||
        !timeUntil(clock, 20000, [&] { return (bar = windows.bar()).has_value(); })) {
        stop(first);
        return std::nullopt;
    }

    SecondLaunch launch;
    const QPoint close = closeControlCentre(*bar);
    QProcess click;
    click.setProcessEnvironment(environment);
    // The pointer then leaves the bar's place, as a hand goes on to other work.
    click.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(close.x()), QString::number(close.y()),
                 QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("0"), QStringLiteral("0")});
    click.waitForFinished(10000);
    clock.restart();
    launch.barClosed = timeUntil(clock, 10000, [&] { return !windows.bar(); }).has_value();
    if (!launch.barClosed || !waitUntilIdle(first, clock)) {
        stop(first);
        return launch;
    }

    QProcess second;
    clock.restart();
    start(second, program, environment);
    // The bar follows the launch's request within moments; a copy that shows none is given 3 s
    // after the launch left.
    bool shown = false;
    const std::optional<double> ended = timeUntil(clock, 10000, [&] {
        if (!launch.exitedMs && second.waitForFinished(0))
            launch.exitedMs = clock.nsecsElapsed() / 1e6;
        shown = windows.bar().has_value();
        return shown || (launch.exitedMs && clock.elapsed() > *launch.exitedMs + 3000);
    });
    if (shown)
        launch.barShownMs = ended;
    if (!launch.exitedMs && second.waitForFinished(10000))
        launch.exitedMs = clock.nsecsElapsed() / 1e6;
    if (second.state() != QProcess::NotRunning)
        stop(second);
    stop(first);
    return launch;
}

// The private X server, session bus and tray both programs run under; stopped when destroyed.
class Session {
public:
    Session() {
        int number = 150;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        display_ = QStringLiteral(":%1").arg(number);
        xvfb_.start(QStringLiteral("Xvfb"),
                    {display_, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer clock;
        xvfb_.waitForStarted(10000);
        clock.start();
        while (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
               clock.elapsed() < 10000)
            QThread::msleep(10);

        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        bus_.waitForReadyRead(10000);
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display_);
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));

        tray_.setProcessEnvironment(environment_);
        tray_.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
        tray_.waitForStarted(10000);
        QThread::msleep(500); // let the tray take its selection before anyone looks for it
    }
    ~Session() {
        for (QProcess* process : {&tray_, &bus_, &xvfb_}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    bool ok() const {
        return xvfb_.state() == QProcess::Running && !busAddress_.isEmpty() &&
               tray_.state() == QProcess::Running;
    }
    QString state() const {
        return QStringLiteral("Xvfb %1, bus \"%2\", trayer %3")
            .arg(xvfb_.state())
            .arg(busAddress_)
            .arg(tray_.state());
    }
    const QProcessEnvironment& environment() const { return environment_; }
    const QString& display() const { return display_; }

private:
    QProcess xvfb_;
    QProcess bus_;
    QProcess tray_;
    QString display_;
    QString busAddress_;
    QProcessEnvironment environment_;
};

} // namespace

int main(int argc, char** argv) {
    // The bar's layout is worked out here without a window; the programs measured get the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new vantorell::AppStyle);
    const QString ourProgram =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../Sources/Vantorell/vantorell");
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("flameshot"));
    if (!QFileInfo(ourProgram).isExecutable()) {
        std::fprintf(stderr, "vantorell not found at %s (pass its path)\n", qPrintable(ourProgram));
        return 1;
    }

    Session session;
    if (!session.ok()) {
        std::fprintf(stderr, "could not start Xvfb, dbus-daemon and trayer (%s)\n",
                     qPrintable(session.state()));
        return 1;
    }
    // Start-up times swing with whatever else the machine does; more runs give steadier medians.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::printf("display %s, %d runs each, taking turns, medians\n", qPrintable(session.display()), runs);

    struct Figures {
        std::vector<double> starts, rss, pss, barShown, exited;
        int secondLaunches = 0, barNotClosed = 0;
    };
    Figures ours, theirs;
    xcb_connection_t* connection = xcb_connect(qPrintable(session.display()), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "could not connect to %s\n", qPrintable(session.display()));
        return 1;
    }

    for (int i = 0; i < runs; ++i) {
        for (auto [program, figures] : {std::pair{ourProgram, &ours}, std::pair{peer, &theirs}}) {
            if (program.isEmpty())
                continue;
            if (const std::optional<Run> run = runOnce(program, session.environment())) {
                figures->starts.push_back(run->startMs);
                figures->rss.push_back(run->rssMiB);
                figures->pss.push_back(run->pssMiB);
            }
            if (figures == &ours) {
                ++figures->secondLaunches;
                if (const auto again = secondLaunchOnce(program, session.environment(), connection)) {
                    figures->barNotClosed += again->barClosed ? 0 : 1;
                    if (again->barShownMs)
                        figures->barShown.push_back(*again->barShownMs);
                    if (again->exitedMs)
                        figures->exited.push_back(*again->exitedMs);
                }
            }
        }
    }
    xcb_disconnect(connection);

    std::printf("%-11s %10s %10s %10s\n", "program", "start ms", "RSS MiB", "PSS MiB");
    for (const auto& [name, figures] : {std::pair{"vantorell", &ours}, std::pair{"flameshot", &theirs}}) {
        if (figures->starts.empty()) {
            std::printf("%-11s %10s\n", name,
                        figures == &theirs && peer.isEmpty() ? "not installed" : "failed");
            continue;
        }
        std::printf("%-11s %10.1f %10.1f %10.1f\n", name, median(figures->starts), median(figures->rss),
                    median(figures->pss));
    }
    std::printf(
        "vantorell second launch, bar closed first: bar shown %s in %zu of %d (bar not closed in %d), "
        "launch exited %s\n",
        ours.barShown.empty() ? "never"
                              : qPrintable(QStringLiteral("%1 ms").arg(median(ours.barShown), 0, 'f', 1)),
        ours.barShown.size(), ours.secondLaunches, ours.barNotClosed,
        ours.exited.empty() ? "never"
                            : qPrintable(QStringLiteral("%1 ms").arg(median(ours.exited), 0, 'f', 1)));
    if (ours.starts.empty() || theirs.starts.empty()) {
        if (peer.isEmpty())
            std::printf("flameshot not installed: run bench/setup for the comparison\n");
        return 0;
    }
    const double peerStart = median(theirs.starts);
    std::printf("vantorell / flameshot: start %.2fx, RSS %.2fx, PSS %.2fx\n", median(ours.starts) / peerStart,
                median(ours.rss) / median(theirs.rss), median(ours.pss) / median(theirs.pss));
    if (!ours.barShown.empty())
        std::printf("second launch -> bar shown / flameshot start: %.2fx (target <= 0.50x)\n",
                    median(ours.barShown) / peerStart);
    return 0;
}
