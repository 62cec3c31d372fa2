#include "VantorellCore/Export/ImageExporter.h"

#include "VantorellCore/Export/PngEncoder.h"
#include "VantorellCore/Export/RecordingFilename.h"
#include "VantorellCore/Export/UniqueFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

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

QByteArray encodePng(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw ImageExportError::failedToFinalizeImage();

    // Opaque images are written as RGB straight from Qt's 32-bit layout: no conversion pass.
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
    std::optional<QByteArray> bytes = PngEncoder::encode(image, opaque);
    if (!bytes)
        throw ImageExportError::failedToFinalizeImage();
    return *std::move(bytes);
}

// JPEG keeps no alpha: clear and translucent pixels are shown over white, as a viewer shows the
// PNG on a light page, instead of over black.
QImage flattenedOntoWhite(const QImage& image) {
    if (isOpaque(image))
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        throw ImageExportError::failedToFinalizeImage();
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

QByteArray encodeJpeg(const QImage& source, double quality) {
    const QImage image = source.isNull() ? source : flattenedOntoWhite(source);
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

QString ImageExporter::recordingFilename(const QDateTime& date) {
    return defaultVideoFilename(QLatin1String(recordingFilenamePrefix), date);
}

QString ImageExporter::captureStem(const QString& prefix, const QDateTime& date) {
    return prefix + QLatin1Char('-') +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
}

} // namespace vantorell
