// Memory held by the history's crops: 15 small area captures of a 3840 x 2160 display, each cut
// from its own snapshot that is then let go, as the area-capture flow does. Prints the resident set
// (VmRSS) above what the process held before, and what the crops' pixels themselves need.
#include "Vantorell/Services/Capture/ScreenCaptureService.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <vector>

namespace {

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vantorell::ScreenCaptureService service;
    const QSize display(3840, 2160);
    const QRectF selection(600, 400, 640, 400);
    constexpr int kept = 15;

    const double idle = residentMiB();
    std::vector<QImage> history;
    for (int index = 0; index < kept; ++index) {
        vantorell::DisplaySnapshot snapshot;
        snapshot.image = QImage(display, QImage::Format_RGB32);
        snapshot.image.fill(QColor::fromHsv(index * 20, 120, 200));
        snapshot.devicePixelRatio = 1.0;
        if (const auto crop = service.cropSnapshot(snapshot, selection))
            history.push_back(*crop);
    }
    const double held = residentMiB() - idle;
    double pixels = 0;
    for (const QImage& crop : history)
        pixels += double(crop.sizeInBytes()) / (1024.0 * 1024.0);
    std::printf("%d crops of %.0f x %.0f from %d x %d displays\n", kept, selection.width(),
                selection.height(), display.width(), display.height());
    std::printf(
        "resident set above idle: %.1f MiB (the crops' own pixels: %.1f MiB; whole displays: %.1f MiB)\n",
        held, pixels, kept * double(display.width()) * display.height() * 4 / (1024.0 * 1024.0));
    return 0;
}
