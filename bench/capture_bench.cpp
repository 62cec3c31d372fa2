// Still capture on a private Xvfb with busy content: our full-display snapshot saved as PNG against
// scrot and ImageMagick's `import -window root`, plus the bare grab and the cost of leaving out one
// of our panels. Prints median milliseconds; passes or fails on nothing. Run bench/setup first.
//
//   bench_capture                 both 1920x1080 and 3840x2160
//   bench_capture 2560x1440 ...   the sizes given

#include "BenchImages.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <xcb/shm.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

int runPeer(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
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
    const double snapshot =
        bench::median(timed(runs, [&] { last = QCoro::waitFor(service.captureDisplaySnapshot(screen)).image; }));
    const QUrl saveFolder = QUrl::fromLocalFile(folder.path() + QStringLiteral("/ours"));
    QUrl saved;
    const double ours = bench::median(timed(runs, [&] {
        const QImage image = QCoro::waitFor(service.captureDisplaySnapshot(screen)).image;
        saved = ImageExporter::save(image, saveFolder, ExportFormat::png, QStringLiteral("Vantorell"),
                                    QDateTime::currentDateTime());
    }));

    std::printf("\n%dx%d, %d runs each, median ms\n", size.width(), size.height(), runs);
    std::printf("  bare grab (%s)                      %8.2f\n",
                displayServer.usesSharedMemory() ? "MIT-SHM" : "GetImage", bare);
    if (serverCopy > 0)
        std::printf("  the X server's own copy (the floor)        %8.2f  (bare grab %.2fx)\n", serverCopy,
                    bare / serverCopy);
    std::printf("  grab leaving out a 400x80 panel            %8.2f  (+%.2f)\n", leavingOut,
                leavingOut - bare);
    std::printf("  display snapshot (listing + grab)          %8.2f\n", snapshot);
    std::printf("  ours: snapshot + PNG file                  %8.2f  (%lld KB)\n", ours,
                QFileInfo(saved.toLocalFile()).size() / 1024);

    std::vector<std::pair<const char*, double>> peers;
    const QString scrotFile = folder.path() + QStringLiteral("/scrot.png");
    if (hasProgram(QStringLiteral("scrot"))) {
        const double scrot = bench::median(timed(runs, [&] {
            runPeer(QStringLiteral("scrot"), {QStringLiteral("-o"), QStringLiteral("-z"), scrotFile});
        }));
        peers.emplace_back("scrot", scrot);
        std::printf("  scrot                                      %8.2f  (%lld KB)\n", scrot,
                    QFileInfo(scrotFile).size() / 1024);
    }
    const QString importFile = folder.path() + QStringLiteral("/import.png");
    if (hasProgram(QStringLiteral("import"))) {
        const double import = bench::median(timed(runs, [&] {
            runPeer(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), importFile});
        }));
        peers.emplace_back("import -window root", import);
        std::printf("  import -window root                        %8.2f  (%lld KB)\n", import,
                    QFileInfo(importFile).size() / 1024);
    }
    if (peers.empty()) {
        std::printf("  (no peer tools: run bench/setup)\n");
    } else {
        const auto fastest = *std::min_element(
            peers.begin(), peers.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("  ours / fastest peer (%s)              %8.3f\n", fastest.first, ours / fastest.second);
    }
    std::fflush(stdout);
    return 0;
}

// Qt binds to one X display for its whole life, so each size runs in a child on its own Xvfb.
int runSize(const QSize& size) {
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
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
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
    QCoreApplication app(argc, argv);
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
        status |= runSize(size);
    }
    return status;
}
