// Still capture on a private Xvfb with busy content, as a user waits for it: the real vantorell
// binary, already running, gets the full-screen hotkey (Ctrl+Shift+8, sent through XTEST as a
// keyboard would) and the clock runs until its PNG is on disk: the card's PNG, written without any
// step of the user's, and the saved PNG after the card's Save is clicked as soon as that is there.
// scrot, started as a fresh process as a hotkey daemon would start it, runs until its PNG is on
// disk. The two take turns run by run, each going first every other run. Afterwards, where the time
// goes inside ours: the bare grab, the X server's own copy, a display snapshot and snapshot + PNG,
// each warm and in process, which no user waits for alone. Prints median milliseconds; passes or
// fails on nothing. Run bench/setup first.
//
//   bench_capture                 both 1920x1080 and 3840x2160
//   bench_capture 2560x1440 ...   the sizes given
//   VANTORELL_BINARY=path         another vantorell than the one built beside this bench

#include "BenchImages.h"
#include "CardLayout.h"
#include "Keysyms.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "PrivateSession.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "X11TestClient.h"
#include "X11TestInput.h"
#include "XvfbServer.h"

#include <xcb/shm.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

using namespace vantorell;

namespace {

constexpr char kChildMarker[] = "VANTORELL_CAPTURE_BENCH_SIZE";

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<double> timed(int runs, const std::function<void()>& work) {
    work(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millisecondsOf(work));
    return times;
}

// A desktop-like picture: gradient, blocks of text, coloured boxes and photo-like noise, so that
// the PNG encoders have real work.
QImage busyPicture(const QSize& size) {
    QRandomGenerator random(42);
    QImage image = bench::boxedGradient(size, random, 60, QSize(500, 300));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int y = 20; y < size.height(); y += 18)
        painter.drawText(10, y,
                         QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog 0123456789 "
                                        "— captured %2")
                             .arg(y)
                             .arg(random.generate()));
    const QRect photo(size.width() / 2, size.height() / 2, size.width() / 4, size.height() / 4);
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x)
            row[x] = random.generate() | 0xff000000;
    }
    return image;
}

// Fills the screen with a window of another application whose background is `picture`, so the
// server itself repaints it whenever needed.
void showBusyDesktop(testing::X11TestClient& client, const QImage& picture) {
    xcb_connection_t* c = client.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(picture.width()),
                      uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    constexpr int kRowsPerRequest = 64;
    for (int y = 0; y < picture.height(); y += kRowsPerRequest) {
        const int rows = std::min(kRowsPerRequest, picture.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(picture.width()), uint16_t(rows), 0,
                      int16_t(y), 0, screen->root_depth, uint32_t(picture.bytesPerLine() * rows),
                      picture.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    const xcb_window_t window =
        client.createWindow({QRect(QPoint(0, 0), picture.size()), 0, 4242,
                             QByteArray("desktop\0Desktop\0", 16), "Busy", false, false});
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    client.map(window);
}

// The X server's own copy, the floor of any grab: one MIT-SHM GetImage of `size` into a segment
// kept for all runs, nothing done with the pixels.
double serverOwnCopy(xcb_connection_t* c, xcb_window_t root, const QSize& size, int runs) {
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = id < 0 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
        return -1;
    const std::uint32_t segment = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0));
    ::shmctl(id, IPC_RMID, nullptr);
    double ms = -1;
    if (!error) {
        ms = bench::median(timed(runs, [&] {
            std::free(xcb_shm_get_image_reply(c,
                                              xcb_shm_get_image(c, root, 0, 0, uint16_t(size.width()),
                                                                uint16_t(size.height()), ~0u,
                                                                XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                              nullptr));
        }));
        xcb_shm_detach(c, segment);
        xcb_flush(c);
    }
    std::free(error);
    ::shmdt(address);
    return ms;
}

bool hasProgram(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

int measure(const QSize& size) {
    const QString display = qEnvironmentVariable("DISPLAY");
    auto connection = platform::X11Connection::open(display);
    if (!connection) {
        std::fprintf(stderr, "no X server at %s\n", qPrintable(display));
        return 1;
    }
    // Made first so that every window is redirected from its start.
    platform::X11DisplayServer displayServer(connection);
    testing::X11TestClient client(display);
    showBusyDesktop(client, busyPicture(size));
    client.createWindow({QRect(200, 200, 700, 500), 0xe0e0e0, 4243, QByteArray("edit\0Edit\0", 10), "Notes"});
    client.createWindow({QRect(600, 400, 500, 400), 0x3070c0, 4244, QByteArray("term\0Term\0", 10), "Shell"});
    // One of our panels, as the quick-capture bar would be.
    const xcb_window_t panel = client.createWindow(
        {QRect(size.width() / 2 - 200, size.height() - 120, 400, 80), 0x202020, std::uint32_t(::getpid()),
         QByteArray("vantorell\0Vantorell\0", 20), "Quick capture"});
    client.sync();

    QTemporaryDir folder;
    const QRect whole(QPoint(0, 0), size);
    const int runs = size.width() > 2000 ? 11 : 21;
    ScreenCaptureService service(&displayServer);
    QScreen* screen = QGuiApplication::primaryScreen();

    const double serverCopy = serverOwnCopy(client.get(), client.root(), size, runs);
    const double bare = bench::median(timed(runs, [&] { displayServer.grabRegion(whole, {}); }));
    const double leavingOut = bench::median(timed(runs, [&] { displayServer.grabRegion(whole, {panel}); }));
    QImage last;
    const double snapshot = bench::median(
        timed(runs, [&] { last = QCoro::waitFor(service.captureDisplaySnapshot(screen)).image; }));
    const QUrl saveFolder = QUrl::fromLocalFile(folder.path() + QStringLiteral("/ours"));
    QUrl saved;
    const double ours = bench::median(timed(runs, [&] {
        const QImage image = QCoro::waitFor(service.captureDisplaySnapshot(screen)).image;
        saved = ImageExporter::save(image, saveFolder, ExportFormat::png, QStringLiteral("Vantorell"),
                                    QDateTime::currentDateTime());
    }));

    std::printf("  where the time goes inside ours (warm, in process, %d runs, median ms; no user waits for\n"
                "  these alone):\n",
                runs);
    std::printf("    bare grab (%s)                      %8.2f\n",
                displayServer.usesSharedMemory() ? "MIT-SHM" : "GetImage", bare);
    if (serverCopy > 0)
        std::printf("    the X server's own copy (the floor)        %8.2f  (bare grab %.2fx)\n", serverCopy,
                    bare / serverCopy);
    std::printf("    grab leaving out a 400x80 panel            %8.2f  (+%.2f)\n", leavingOut,
                leavingOut - bare);
    std::printf("    display snapshot (listing + grab)          %8.2f\n", snapshot);
    std::printf("    snapshot + PNG file                        %8.2f  (%lld KB)\n", ours,
                QFileInfo(saved.toLocalFile()).size() / 1024);
    std::fflush(stdout);
    return 0;
}

// Polls `condition` every millisecond for at most 30 s; the milliseconds since `clock` started
// when it first held.
std::optional<double> timeUntil(const QElapsedTimer& clock, const std::function<bool()>& condition) {
    while (clock.elapsed() < 30000) {
        if (condition())
            return clock.nsecsElapsed() / 1e6;
        QThread::msleep(1);
    }
    return std::nullopt;
}

// A PNG in `folder` that is not in `before` and reads as a whole image.
bool newCompletePng(const QString& folder, const QStringList& before) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!before.contains(name) && !QImage(QDir(folder).filePath(name)).isNull())
            return true;
    return false;
}

QStringList pngs(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
}

// The running application, its hotkey, its card's Save, and the PNGs it writes.
class RunningApp {
public:
    RunningApp(const QString& display, const QSize& size, const QString& binary)
        : input_(display), save_(testing::cardButtonCentre(size, QStringLiteral("Save"))) {
        QSettings settings(home_.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.setValue(QStringLiteral("vantorell.autoDismissOverlay"), false);
        settings.setValue(QStringLiteral("vantorell.saveFolderPath"), saveFolder_);
        settings.sync();
        QProcessEnvironment environment = testing::privateSessionEnvironment(
            QProcessEnvironment::systemEnvironment(), display, home_.path(), runtime_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app_.setProcessEnvironment(environment);
        app_.setStandardOutputFile(QProcess::nullDevice());
        app_.setStandardErrorFile(QProcess::nullDevice());
        app_.start(binary, {});
    }
    ~RunningApp() {
        app_.terminate();
        if (!app_.waitForFinished(10000))
            app_.kill();
        app_.waitForFinished(5000);
    }

    // Presses the hotkey until a capture lands (the keys are taken a moment after the start), then
    // saves it: everything the timed runs use is set up.
    bool warmUp() {
        if (!app_.waitForStarted(10000) || save_.isNull() || !input_.isConnected())
            return false;
        QElapsedTimer clock;
        clock.start();
        const QStringList before = pngs(dragFolder_);
        while (clock.elapsed() < 60000) {
            pressHotkey();
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 2000 && !newCompletePng(dragFolder_, before))
                QThread::msleep(10);
            if (newCompletePng(dragFolder_, before)) {
                captureOnce();
                return true;
            }
        }
        return false;
    }

    // One capture from the hotkey: the milliseconds until the card's PNG is on disk, and until the
    // saved PNG is, the Save clicked as soon as the card's PNG was there.
    std::pair<std::optional<double>, std::optional<double>> captureOnce() {
        const QStringList beforeCard = pngs(dragFolder_);
        const QStringList beforeSaved = pngs(saveFolder_);
        QElapsedTimer clock;
        clock.start();
        pressHotkey();
        const auto card = timeUntil(clock, [&] { return newCompletePng(dragFolder_, beforeCard); });
        std::optional<double> saved;
        if (card) {
            input_.click(1, save_);
            saved = timeUntil(clock, [&] { return newCompletePng(saveFolder_, beforeSaved); });
        }
        return {card, saved};
    }

    qint64 lastSavedKB() const {
        QDir folder(saveFolder_);
        const QStringList names = folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
        return names.isEmpty() ? 0 : QFileInfo(folder.filePath(names.front())).size() / 1024;
    }

private:
    void pressHotkey() {
        input_.tapKey(0x38 /* 8 */, {testing::keysyms::controlL, testing::keysyms::shiftL});
    }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QString saveFolder_ = home_.filePath(QStringLiteral("Shots"));
    QString dragFolder_ = runtime_.filePath(QStringLiteral("Vantorell-Drag"));
    testing::X11TestInput input_;
    QPoint save_;
    QProcess app_;
};

// The user's wait, ours against scrot on the display `display` of `size`, turn by turn.
int measureUserFlow(const QString& display, const QSize& size, const QString& binary) {
    testing::X11TestClient client(display);
    showBusyDesktop(client, busyPicture(size));
    client.createWindow({QRect(200, 200, 700, 500), 0xe0e0e0, 4243, QByteArray("edit\0Edit\0", 10), "Notes"});
    client.createWindow({QRect(600, 400, 500, 400), 0x3070c0, 4244, QByteArray("term\0Term\0", 10), "Shell"});
    client.sync();

    const bool withScrot = hasProgram(QStringLiteral("scrot"));
    QTemporaryDir scrotFolder;
    const QString scrotFile = scrotFolder.filePath(QStringLiteral("scrot.png"));
    QProcessEnvironment scrotEnvironment = QProcessEnvironment::systemEnvironment();
    scrotEnvironment.insert(QStringLiteral("DISPLAY"), display);
    const auto scrotOnce = [&]() -> std::optional<double> {
        QFile::remove(scrotFile);
        QElapsedTimer clock;
        clock.start();
        QProcess scrot;
        scrot.setProcessEnvironment(scrotEnvironment);
        scrot.start(QStringLiteral("scrot"), {QStringLiteral("-o"), QStringLiteral("-z"), scrotFile});
        if (!scrot.waitForFinished(30000) || scrot.exitCode() != 0)
            return std::nullopt;
        const double ms = clock.nsecsElapsed() / 1e6;
        return QImage(scrotFile).isNull() ? std::nullopt : std::optional<double>(ms);
    };

    RunningApp app(display, size, binary);
    if (!app.warmUp()) {
        std::fprintf(stderr, "vantorell (%s) did not start or never wrote a capture\n", qPrintable(binary));
        return 1;
    }
    if (withScrot)
        scrotOnce(); // the same warm-up: its program and libraries read once

    const int runs = size.width() > 2000 ? 7 : 11;
    std::vector<double> card;
    std::vector<double> saved;
    std::vector<double> scrot;
    for (int run = 0; run < runs; ++run) {
        const auto oursOnce = [&] {
            const auto [cardMs, savedMs] = app.captureOnce();
            if (cardMs)
                card.push_back(*cardMs);
            if (savedMs)
                saved.push_back(*savedMs);
            // Lets the card take the click and settle before anything else runs.
            QThread::msleep(300);
        };
        const auto peerOnce = [&] {
            if (withScrot)
                if (const auto ms = scrotOnce())
                    scrot.push_back(*ms);
        };
        if (run % 2 == 0) {
            oursOnce();
            peerOnce();
        } else {
            peerOnce();
            oursOnce();
        }
    }

    std::printf("\n%dx%d, busy desktop, median ms over %d runs taken turn by turn\n", size.width(),
                size.height(), runs);
    std::printf("  what a user waits for:\n");
    std::printf("    ours: hotkey -> the card's PNG on disk            %8.1f  (%zu/%d runs)\n",
                bench::median(card), card.size(), runs);
    std::printf("    ours: hotkey -> card -> Save -> saved PNG on disk %8.1f  (%zu/%d runs, %lld KB)\n",
                bench::median(saved), saved.size(), runs, app.lastSavedKB());
    if (!withScrot) {
        std::printf("    (scrot not installed: run bench/setup for the comparison)\n");
    } else {
        std::printf("    scrot -o -z FILE, a fresh process -> PNG on disk  %8.1f  (%zu/%d runs, %lld KB)\n",
                    bench::median(scrot), scrot.size(), runs, QFileInfo(scrotFile).size() / 1024);
        std::printf("    ours / scrot: card's PNG %.2fx, saved PNG %.2fx\n",
                    bench::median(card) / bench::median(scrot), bench::median(saved) / bench::median(scrot));
    }
    std::fflush(stdout);
    return 0;
}

// Qt binds to one X display for its whole life, so the in-process parts of each size run in a child
// on the size's own Xvfb, after the user's wait is measured there from this process.
int runSize(const QSize& size, const QString& binary) {
    testing::XvfbServer xvfb(QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()));
    if (!xvfb.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(xvfb.error()));
        return 1;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.displayName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kChildMarker),
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const int flow = measureUserFlow(xvfb.displayName(), size, binary);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    return flow | (child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
}

QSize parsedSize(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        QGuiApplication app(argc, argv);
        return measure(parsedSize(qEnvironmentVariable(kChildMarker)));
    }
    // This process only lays out the card to find its Save and draws the desktop's picture.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString binary =
        qEnvironmentVariableIsSet("VANTORELL_BINARY")
            ? qEnvironmentVariable("VANTORELL_BINARY")
            : QCoreApplication::applicationDirPath() + QStringLiteral("/../Sources/Vantorell/vantorell");
    std::vector<QSize> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(parsedSize(QString::fromLocal8Bit(argv[i])));
    if (sizes.empty())
        sizes = {QSize(1920, 1080), QSize(3840, 2160)};
    int status = 0;
    for (const QSize& size : sizes) {
        if (size.isEmpty()) {
            std::fprintf(stderr, "sizes are WIDTHxHEIGHT\n");
            return 2;
        }
        status |= runSize(size, binary);
    }
    return status;
}
