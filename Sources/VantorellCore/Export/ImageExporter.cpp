#include "VantorellCore/Export/ImageExporter.h"

#include "VantorellCore/Export/UniqueFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <vector>

namespace vantorell {

namespace {

// Screenshots are mostly flat areas and text, where deflate's own matching beats the row filters:
// unfiltered rows at a fast level come out smaller than libpng's defaults (adaptive filters, level
// 6) in about a quarter of the time (see bench/png_encode_bench).
constexpr int kPngCompressionLevel = 2;
constexpr int kPngFilters = PNG_FILTER_NONE;

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

void appendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void flushNothing(png_structp) {}

void failPng(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects: libpng reports errors by longjmp out of this frame.
bool writePng(png_structp png, png_infop info, QByteArray* out, const png_const_bytep* rows, int width,
              int height, bool opaque) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendToBuffer, flushNothing);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (opaque) {
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            png_set_bgr(png);
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        } else {
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
        }
    }
    png_write_rows(png, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    return true;
}

QByteArray encodePng(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw ImageExportError::failedToFinalizeImage();

    // Opaque images are written as RGB straight from Qt's 32-bit layout (B, G, R, X in memory on
    // little-endian machines) with the filler byte dropped by libpng: no conversion pass.
    const bool opaque = isOpaque(source);
    QImage image;
    if (opaque) {
        image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32 ||
                        source.format() == QImage::Format_ARGB32_Premultiplied
                    ? source
                    : source.convertToFormat(QImage::Format_RGB32);
    } else {
        image = source.convertToFormat(QImage::Format_RGBA8888);
    }
    if (image.isNull())
        throw ImageExportError::failedToFinalizeImage();

    QByteArray out;
    out.reserve(static_cast<qsizetype>(image.width()) * image.height() / 2);
    std::vector<png_const_bytep> rows(static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[static_cast<size_t>(y)] = image.constScanLine(y);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignoreWarning);
    if (!png)
        throw ImageExportError::failedToCreateDestination();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ImageExportError::failedToCreateDestination();
    }
    const bool finished = writePng(png, info, &out, rows.data(), image.width(), image.height(), opaque);
    png_destroy_write_struct(&png, &info);
    if (!finished)
        throw ImageExportError::failedToFinalizeImage();
    return out;
}

QByteArray encodeJpeg(const QImage& image, double quality) {
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        throw ImageExportError::failedToCreateDestination();
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.canWrite())
        throw ImageExportError::failedToCreateDestination();
    const double clamped = std::min(1.0, std::max(0.1, std::isnan(quality) ? 1.0 : quality));
    writer.setQuality(static_cast<int>(std::lround(clamped * 100.0)));
    if (image.isNull() || !writer.write(image))
        throw ImageExportError::failedToFinalizeImage();
    return out;
}

} // namespace

QByteArray ImageExporter::encode(const QImage& image, ExportFormat format, double jpegQuality) {
    return format == ExportFormat::png ? encodePng(image) : encodeJpeg(image, jpegQuality);
}

QUrl ImageExporter::save(const QImage& image, const QUrl& folder, ExportFormat format, const QString& prefix,
                         const QDateTime& date) {
    return saveEncoded([&] { return encode(image, format, saveQuality); }, folder, format, prefix, date);
}

QUrl ImageExporter::saveEncoded(const std::function<QByteArray()>& encoded, const QUrl& folder,
                                ExportFormat format, const QString& prefix, const QDateTime& date) {
    QString folderPath = folder.toLocalFile();
    while (folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/')))
        folderPath.chop(1);
    const QFileInfo folderInfo(folderPath);
    if (!folderInfo.exists() && !folderInfo.isSymLink() && !QDir().mkpath(folderPath))
        throw ImageExportError::failedToCreateDirectory(folderPath);

    const QByteArray bytes = encoded();
    return QUrl::fromLocalFile(
        UniqueFileWriter::write(bytes, folderPath, captureStem(prefix, date), fileExtension(format)));
}

QString ImageExporter::defaultFilename(const QString& prefix, ExportFormat format, const QDateTime& date) {
    return captureStem(prefix, date) + QLatin1Char('.') + fileExtension(format);
}

QString ImageExporter::defaultVideoFilename(const QString& prefix, const QDateTime& date) {
    return captureStem(prefix, date) + QStringLiteral(".mp4");
}

QString ImageExporter::captureStem(const QString& prefix, const QDateTime& date) {
    return prefix + QLatin1Char('-') +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
}

} // namespace vantorell
