// How long the area selection (Ctrl+Shift+6) and the window picker (Ctrl+Shift+7) take to be shown
// over one monitor and over sixteen, each 3840x2160, as a user waits for them: the real vantorell
// binary on a private Xvfb per desktop (sixteen RandR monitors in four rows of four on the larger
// one), the hotkey sent through XTEST as a keyboard would, and the clock run until a panel is
// mapped over every monitor and painted (PanelShowWatch). Both desktops run side by side and take
// turns run by run, so that the machine's load weighs on both alike. Prints least, median and worst
// milliseconds, and the memory the application holds once the overlays are closed again; passes or
// fails on nothing.
//
//   bench_overlay_monitors          9 runs of each
//   bench_overlay_monitors 21       the runs given
//   VANTORELL_BINARY=path           another vantorell than the one built beside this bench

#include "BenchImages.h"
#include "Keysyms.h"
#include "MonitorLayout.h"
#include "PanelShowWatch.h"
#include "PrivateSession.h"
#include "X11TestClient.h"
#include "X11TestInput.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace vantorell;

namespace {

const QSize monitorSize(3840, 2160);
constexpr std::uint32_t areaKey = 0x36;   // 6
constexpr std::uint32_t pickerKey = 0x37; // 7

// One private desktop of `columns` x `rows` monitors with two windows of another application on
// it, and the application running there.
class Desktop {
public:
    Desktop(int columns, int rows, const QString& binary)
        : frames_(testing::monitorGrid(monitorSize, columns, rows)),
          xvfb_(
              QStringLiteral("%1x%2x24").arg(columns * monitorSize.width()).arg(rows * monitorSize.height())),
          binary_(binary) {}
    ~Desktop() {
        app_.terminate();
        if (!app_.waitForFinished(10000))
            app_.kill();
        app_.waitForFinished(5000);
    }

    int monitors() const { return int(frames_.size()); }

    // Splits the screen into its monitors, shows the windows, starts the application and opens
    // its area selection once: everything the timed runs use is set up.
    bool start() {
        if (!xvfb_.isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(xvfb_.error()));
            return false;
        }
        environment_ = testing::privateSessionEnvironment(QProcessEnvironment::systemEnvironment(),
                                                          xvfb_.displayName(), home_.path(), runtime_.path());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QString said;
        if (frames_.size() > 1 && !testing::setMonitors(environment_, frames_, said)) {
            std::fprintf(stderr, "the monitors were not set: %s\n", qPrintable(said));
            return false;
        }
        client_ = std::make_unique<testing::X11TestClient>(xvfb_.displayName());
        client_->setRootBackground(0x506070);
        // The pointer's monitor is the first; the windows to pick lie on it and on the last.
        const QRect last = frames_.back();
        client_->createWindow({QRect(300, 240, 1400, 900), 0xe0e0e0, 4243, QByteArray("edit\0Edit\0", 10),
                               QByteArray("Notes")});
        client_->createWindow({QRect(last.topLeft() + QPoint(600, 400), QSize(1200, 800)), 0x3070c0, 4244,
                               QByteArray("term\0Term\0", 10), QByteArray("Shell")});
        client_->warpPointer(200, 200);
        client_->sync();

        QSettings settings(home_.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.sync();
        watch_ = std::make_unique<testing::PanelShowWatch>(xvfb_.displayName());
        watch_->reset();
        app_.setProcessEnvironment(environment_);
        app_.setStandardOutputFile(QProcess::nullDevice());
        app_.setStandardErrorFile(QProcess::nullDevice());
        app_.start(binary_, {});
        if (!app_.waitForStarted(10000))
            return false;
        input_ = std::make_unique<testing::X11TestInput>(xvfb_.displayName());
        // The hotkeys are taken before the first window shows. The first opening of each overlay
        // meets everything for the first time and may take long on a loaded machine.
        if (!input_->isConnected() || !watch_->isWatching() || !watch_->waitUntilAnyMapped(120000))
            return false;
        return open(areaKey, 180000) && open(pickerKey, 180000);
    }

    // Presses `key` with Ctrl+Shift and returns the milliseconds until its panels are shown, then
    // closes them with Esc.
    std::optional<double> open(std::uint32_t key, qint64 timeout = 120000) {
        const std::optional<double> shown = watch_->timeShowing(
            [&] {
                input_->tapKey(key, {testing::keysyms::controlL, testing::keysyms::shiftL});
            },
            frames_, timeout);
        watch_->closeWith([&] { input_->tapKey(testing::keysyms::escapeKeysym); }, frames_);
        // What the closing leaves to do is done before the next run starts.
        QThread::msleep(400);
        return shown;
    }

    // Megabytes of the application's own (anonymous) and shared memory resident now.
    std::pair<double, double> memoryHeld() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(app_.processId()));
        double own = 0;
        double shared = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 2 && fields[0] == "RssAnon:")
                    own = fields[1].toDouble() / 1024.0;
                if (fields.size() >= 2 && fields[0] == "RssShmem:")
                    shared = fields[1].toDouble() / 1024.0;
            }
        }
        return {own, shared};
    }

private:
    std::vector<QRect> frames_;
    testing::XvfbServer xvfb_;
    QString binary_;
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    std::unique_ptr<testing::X11TestClient> client_;
    std::unique_ptr<testing::X11TestInput> input_;
    std::unique_ptr<testing::PanelShowWatch> watch_;
    QProcess app_;
};

struct Figures {
    std::vector<double> area;
    std::vector<double> picker;
};

void print(const char* what, const std::vector<double>& one, const std::vector<double>& many, int runs) {
    if (one.empty() || many.empty()) {
        std::printf("  %-15s not shown\n", what);
        return;
    }
    const auto [oneLeast, oneMost] = std::minmax_element(one.begin(), one.end());
    const auto [manyLeast, manyMost] = std::minmax_element(many.begin(), many.end());
    std::printf("  %-15s 1 monitor %6.1f/%6.1f/%6.1f   16 monitors %6.1f/%6.1f/%6.1f   %5.2fx  "
                "(%zu+%zu/%d runs)\n",
                what, *oneLeast, bench::median(one), *oneMost, *manyLeast, bench::median(many), *manyMost,
                bench::median(many) / bench::median(one), one.size(), many.size(), runs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString binary =
        qEnvironmentVariableIsSet("VANTORELL_BINARY")
            ? qEnvironmentVariable("VANTORELL_BINARY")
            : QCoreApplication::applicationDirPath() + QStringLiteral("/../Sources/Vantorell/vantorell");

    Desktop one(1, 1, binary);
    Desktop many(4, 4, binary);
    for (Desktop* desktop : {&one, &many}) {
        if (!desktop->start()) {
            std::fprintf(stderr, "vantorell (%s) did not open its overlays over %d monitor(s)\n",
                         qPrintable(binary), desktop->monitors());
            return 1;
        }
    }
    Figures ones;
    Figures manys;
    for (int run = 0; run < runs; ++run) {
        for (const std::uint32_t key : {areaKey, pickerKey}) {
            // Each desktop goes first every other run.
            Desktop* order[2] = {&one, &many};
            if (run % 2 == 1)
                std::swap(order[0], order[1]);
            for (Desktop* desktop : order) {
                Figures& figures = desktop == &one ? ones : manys;
                if (const std::optional<double> shown = desktop->open(key))
                    (key == areaKey ? figures.area : figures.picker).push_back(*shown);
            }
        }
    }
    std::printf("hotkey -> a panel mapped over every %dx%d monitor and painted, min/median/max ms, turn by "
                "turn\n",
                monitorSize.width(), monitorSize.height());
    print("area selection", ones.area, manys.area, runs);
    print("window picker", ones.picker, manys.picker, runs);
    for (const Desktop* desktop : {&one, &many}) {
        const auto [own, shared] = desktop->memoryHeld();
        std::printf(
            "  held with no overlay open, %2d monitor(s): %6.0f MB own, %6.0f MB shared with the server\n",
            desktop->monitors(), own, shared);
    }
    std::fflush(stdout);
    return 0;
}
