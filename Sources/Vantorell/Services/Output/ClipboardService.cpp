#include "Vantorell/Services/Output/ClipboardService.h"

#include "VantorellCore/Export/ImageExporter.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace vantorell {

namespace {

constexpr double kClipboardQuality = 0.92;

QByteArray tiffRepresentation(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

bool ClipboardService::copyImage(const QImage& image) {
    return copyImage(image, [](const QImage& png) {
        return ImageExporter::encode(png, ExportFormat::png, kClipboardQuality);
    });
}

bool ClipboardService::copyImage(const QImage& image, const PngEncoder& encodePng) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();

    auto data = std::make_unique<QMimeData>();
    bool wrote = false;
    try {
        const QByteArray png = encodePng(image);
        if (!png.isEmpty()) {
            data->setData(QStringLiteral("image/png"), png);
            wrote = true;
        }
    } catch (const std::exception&) {
        // Only this representation is lost; the TIFF may still be written.
    }
    const QByteArray tiff = tiffRepresentation(image);
    if (!tiff.isEmpty()) {
        data->setData(QStringLiteral("image/tiff"), tiff);
        wrote = true;
    }
    if (wrote)
        clipboard->setMimeData(data.release());
    return wrote;
}

void ClipboardService::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void ClipboardService::copyFileURL(const QUrl& url) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setUrls({url});
    clipboard->setMimeData(data);
}

} // namespace vantorell
