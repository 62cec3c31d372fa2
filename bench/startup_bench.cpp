// Start-up time and idle memory of the application beside the flameshot tray daemon, each started
// the same way (fresh home, same environment) on one private X server with a tray and a session
// bus. Run bench/setup first to install the peer.
//
// Start-up is measured from the moment the process is spawned to the moment its event loop went
// idle: the CPU time of all its threads, sampled every 2 ms, after which it grew by less than 1 ms
// over the following 400 ms. Memory is read once idle: resident set (VmRSS) and proportional set
// (Pss, which shares the common libraries out between the processes that map them).
//
// A second launch while the first copy runs only asks that copy to show its bar: measured from
// spawning it to the launch's exit, by which the request has been handed over, and to a window
// being mapped (seen as a MapNotify on the root window) where the bar was not up already. Both
// programs are measured in turns, run by run.
#include "BenchImages.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

struct SecondLaunch {
    std::optional<double> barShownMs;
    double exitedMs = 0;
};

// The first copy started and idle, then a second launch: until the first copy maps a window and
// until the launch exits.
std::optional<SecondLaunch> secondLaunchOnce(const QString& program, const QProcessEnvironment& base,
                                             xcb_connection_t* connection) {
    Home home;
    const QProcessEnvironment environment = home.environment(base);
    QProcess first;
    QElapsedTimer clock;
    clock.start();
    start(first, program, environment);
    if (!first.waitForStarted(10000) || !waitUntilIdle(first, clock)) {
        stop(first);
        return std::nullopt;
    }
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);

    QProcess second;
    clock.restart();
    start(second, program, environment);
    std::optional<double> shown;
    std::optional<double> exited;
    // The bar follows the launch's request within moments; a copy that shows none is given 3 s.
    while ((!shown || !exited) && clock.elapsed() < 10000 && !(exited && clock.elapsed() > *exited + 3000)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !shown)
                shown = clock.nsecsElapsed() / 1e6;
            std::free(event);
        }
        if (!exited && second.state() == QProcess::NotRunning)
            exited = clock.nsecsElapsed() / 1e6;
        if (!exited && second.waitForFinished(1))
            exited = clock.nsecsElapsed() / 1e6;
        else if (exited)
            QThread::usleep(500);
    }
    if (second.state() != QProcess::NotRunning)
        stop(second);
    stop(first);
    if (!exited)
        return std::nullopt;
    return SecondLaunch{shown, *exited};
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
    QCoreApplication app(argc, argv);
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
    };
    Figures ours, theirs;
    xcb_connection_t* connection = xcb_connect(qPrintable(session.display()), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "could not connect to %s\n", qPrintable(session.display()));
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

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
                if (const auto again = secondLaunchOnce(program, session.environment(), connection)) {
                    if (again->barShownMs)
                        figures->barShown.push_back(*again->barShownMs);
                    figures->exited.push_back(again->exitedMs);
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
    if (!ours.exited.empty())
        std::printf("vantorell second launch: launch exited %.1f ms (median of %zu), bar shown %s\n",
                    median(ours.exited), ours.exited.size(),
                    ours.barShown.empty() ? "never seen"
                                          : qPrintable(QStringLiteral("%1 ms (median of %2)")
                                                           .arg(median(ours.barShown), 0, 'f', 1)
                                                           .arg(ours.barShown.size())));
    else
        std::printf("vantorell second launch: failed\n");
    if (ours.starts.empty() || theirs.starts.empty()) {
        if (peer.isEmpty())
            std::printf("flameshot not installed: run bench/setup for the comparison\n");
        return 0;
    }
    const double peerStart = median(theirs.starts);
    std::printf("vantorell / flameshot: start %.2fx, RSS %.2fx, PSS %.2fx\n", median(ours.starts) / peerStart,
                median(ours.rss) / median(theirs.rss), median(ours.pss) / median(theirs.pss));
    // The first copy shows its bar on launch already; where the request then maps nothing, the
    // launch's own life (the running copy acts on the request as it arrives) stands for it.
    if (!ours.barShown.empty())
        std::printf("second launch -> bar shown / flameshot start: %.2fx\n",
                    median(ours.barShown) / peerStart);
    else if (!ours.exited.empty())
        std::printf("second launch -> request handed over (launch exited) / flameshot start: %.2fx\n",
                    median(ours.exited) / peerStart);
    return 0;
}
