#include "Vantorell/Services/Output/ClipboardService.h"

#include "VantorellCore/Export/ImageExporter.h"

#include <QBuffer>
#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace vantorell {

namespace {

constexpr double kClipboardQuality = 0.92;
const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

bool canWriteTiff() {
    static const bool supported = QImageWriter::supportedImageFormats().contains("tiff");
    return supported;
}

QByteArray tiffRepresentation(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? bytes : QByteArray();
}

// An image on the clipboard whose formats are made when first asked for: the PNG by waiting for
// its encoding, the TIFF by encoding it then. Every later paste is served the same bytes.
class OfferedImage final : public QMimeData {
public:
    OfferedImage(QImage image, ClipboardService::PngSource png)
        : image_(std::move(image)), pngSource_(std::move(png)) {}

    QStringList formats() const override {
        QStringList offered;
        if (!png().isEmpty())
            offered << pngType;
        if (canWriteTiff())
            offered << tiffType;
        return offered;
    }

    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType == pngType && !png().isEmpty())
            return png();
        if (mimeType == tiffType && canWriteTiff()) {
            if (!tiff_)
                tiff_ = tiffRepresentation(image_);
            return *tiff_;
        }
        return {};
    }

private:
    const QByteArray& png() const {
        if (!png_) {
            try {
                png_ = pngSource_();
            } catch (...) {
                // Only this format is lost; the TIFF is still offered.
                png_ = QByteArray();
            }
            pngSource_ = nullptr;
        }
        return *png_;
    }

    QImage image_;
    mutable ClipboardService::PngSource pngSource_;
    mutable std::optional<QByteArray> png_;
    mutable std::optional<QByteArray> tiff_;
};

} // namespace

bool ClipboardService::copyImage(const QImage& image) {
    return copyImage(image, [](const QImage& png) {
        return ImageExporter::encode(png, ExportFormat::png, kClipboardQuality);
    });
}

bool ClipboardService::copyImage(const QImage& image, const PngEncoder& encodePng) {
    if (image.isNull())
        return copyImage(image, PngSource());
    const QFuture<QByteArray> encoding = QtConcurrent::run([image, encodePng] {
        try {
            return encodePng(image);
        } catch (...) {
            return QByteArray();
        }
    });
    return copyImage(image, [encoding] { return encoding.result(); });
}

bool ClipboardService::copyImage(const QImage& image, PngSource png) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (image.isNull())
        return false;
    clipboard->setMimeData(new OfferedImage(image, std::move(png)));
    return true;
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
