// PNG encoding of screenshot-like images: our exporter against libpng with its defaults (adaptive
// filters, zlib level 6), and against our own encoder held to one strip on one thread (the one-stream
// writer it replaced), in the same run on the same pixels.
#include "BenchImages.h"

#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/PngEncoder.h"

#include <QGuiApplication>

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

QByteArray encodeWithLibpngDefaults(const QImage& rgb) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(png, rgb.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = 7;
    std::printf("%-10s %-22s %10s %12s\n", "size", "encoder", "median ms", "bytes");
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const QImage image = vantorell::bench::makeScreenshotLikeImage(size.width(), size.height());
        // The peer gets its pixels ready-made in its own layout; only the encoding is timed.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        QByteArray ours;
        QByteArray peer;
        // One untimed round first, so the first timed one does not pay for the process's warm-up.
        (void)vantorell::ImageExporter::encode(image, vantorell::ExportFormat::png, 0.92);
        const double oursMs = vantorell::bench::medianMilliseconds(runs, [&] {
            ours = vantorell::ImageExporter::encode(image, vantorell::ExportFormat::png, 0.92);
        });
        const double peerMs =
            vantorell::bench::medianMilliseconds(runs, [&] { peer = encodeWithLibpngDefaults(rgb); });
        const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        std::printf("%-10s %-22s %10.1f %12lld\n", qPrintable(label), "ImageExporter::encode", oursMs,
                    static_cast<long long>(ours.size()));
        std::printf("%-10s %-22s %10.1f %12lld\n", qPrintable(label), "libpng defaults", peerMs,
                    static_cast<long long>(peer.size()));
        std::printf("%-10s %-22s %10.2fx %11.2fx\n", qPrintable(label), "ratio ours/libpng", oursMs / peerMs,
                    static_cast<double>(ours.size()) / static_cast<double>(peer.size()));
        QByteArray single;
        const double singleMs = vantorell::bench::medianMilliseconds(
            runs, [&] { single = *vantorell::PngEncoder::encode(image, true, 1, size.height()); });
        std::printf("%-10s %-22s %10.1f %12lld\n", qPrintable(label), "one strip, one thread", singleMs,
                    static_cast<long long>(single.size()));
        std::printf("%-10s %-22s %10.2fx %11.3fx\n", qPrintable(label), "ratio ours/one strip",
                    oursMs / singleMs, static_cast<double>(ours.size()) / static_cast<double>(single.size()));
        for (int threads : {1, 2, 4, 8}) {
            const double ms = vantorell::bench::medianMilliseconds(
                runs, [&] { (void)vantorell::PngEncoder::encode(image, true, threads); });
            const double cpu = vantorell::bench::medianCpuMilliseconds(
                runs, [&] { (void)vantorell::PngEncoder::encode(image, true, threads); });
            std::printf("%-10s %-22s %10.1f %9.1f cpu\n", qPrintable(label),
                        qPrintable(QStringLiteral("strips on %1 threads").arg(threads)), ms, cpu);
        }
    }
    return 0;
}
