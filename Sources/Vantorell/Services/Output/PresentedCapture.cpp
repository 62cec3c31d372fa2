#include "Vantorell/Services/Output/PresentedCapture.h"

#include "Vantorell/Services/Output/ClipboardService.h"
#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Export/UniqueFileWriter.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vantorell {

PresentedCapture::PngEncoder PresentedCapture::standardPngEncoder() {
    return [](const QImage& image) {
        return ImageExporter::encode(image, ExportFormat::png, ImageExporter::saveQuality);
    };
}

PresentedCapture::PresentedCapture(QImage image, std::optional<DragFolder> dragFolder, PngEncoder encodePng,
                                   QObject* parent)
    : QObject(parent), image_(std::move(image)) {
    work_ = QtConcurrent::run(
        [image = image_, dragFolder = std::move(dragFolder), encodePng = std::move(encodePng)] {
            Encoded encoded;
            try {
                encoded.png = encodePng(image);
            } catch (...) {
                // No PNG: copies fall back to the TIFF alone, no drag file, saves report the failure.
                encoded.error = std::current_exception();
            }
            if (dragFolder)
                encoded.dragFile = writeDragFile(encoded.png, *dragFolder);
            return encoded;
        });
    connect(&watcher_, &QFutureWatcherBase::finished, this,
            [this] { emit dragFileReady(encoded().dragFile); });
    watcher_.setFuture(work_);
}

PresentedCapture::PresentedCapture(RecordingResult recording, QObject* parent)
    : QObject(parent), image_(recording.thumbnail.value_or(QImage())), recording_(std::move(recording)) {}

// The worker holds copies of everything it reads; only its result would be lost.
PresentedCapture::~PresentedCapture() {
    if (!recording_)
        work_.waitForFinished();
}

QString PresentedCapture::pixelSizeText(const QImage& image) {
    return QStringLiteral("%1 \u00d7 %2 px").arg(image.width()).arg(image.height());
}

QString PresentedCapture::label() const {
    return recording_ ? displayName(recording_->format) : pixelSizeText(image_);
}

std::optional<QUrl> PresentedCapture::file() const {
    if (recording_)
        return recording_->fileURL;
    return std::nullopt;
}

PresentedCapture::Encoded PresentedCapture::encoded() const {
    return work_.result();
}

QByteArray PresentedCapture::png() const {
    if (recording_)
        return {};
    return encoded().png;
}

QByteArray PresentedCapture::pngOrThrow(const Encoded& result) {
    if (result.error)
        std::rethrow_exception(result.error);
    return result.png;
}

std::optional<QUrl> PresentedCapture::dragFile() const {
    if (recording_)
        return recording_->fileURL;
    return encoded().dragFile;
}

bool PresentedCapture::copyToClipboard() const {
    if (recording_) {
        ClipboardService::copyFileURL(recording_->fileURL);
        return true;
    }
    // The clipboard may outlive this object: it holds the encoding itself.
    return ClipboardService::copyImage(image_, [work = work_] { return pngOrThrow(work.result()); });
}

QUrl PresentedCapture::save(const QUrl& folder, ExportFormat format, const QString& prefix,
                            const QDateTime& date) const {
    if (recording_)
        return recording_->fileURL;
    if (format != ExportFormat::png)
        return ImageExporter::save(image_, folder, format, prefix, date);
    return ImageExporter::saveEncoded([this] { return pngOrThrow(encoded()); }, folder, format, prefix, date);
}

std::optional<QUrl> PresentedCapture::writeDragFile(const QByteArray& png, const DragFolder& folder) {
    if (png.isEmpty())
        return std::nullopt;
    // Screenshots sit here where other users must not read them; a folder that is not our own
    // gets nothing written and nothing pruned.
    if (!platform::PrivateDirectory::prepare(folder.path))
        return std::nullopt;
    platform::PrivateDirectory::keepNewest(folder.path, DragFolder::keptFiles, folder.readTime);
    try {
        // A drag file is a private, passing copy of what the capture still holds: it is not
        // waited onto the disk, which costs more than encoding it. The rename into place still
        // shows it whole or not at all.
        static const UniqueFileWriter::Durability passing{[](int) { return 0; }, [](int) { return 0; }};
        const QString written = UniqueFileWriter::write(
            png, folder.path, ImageExporter::captureStem(QStringLiteral("Vantorell"), folder.now()),
            fileExtension(ExportFormat::png), 0600, passing);
        return QUrl::fromLocalFile(written);
    } catch (const UserFacingError&) {
        return std::nullopt;
    }
}

} // namespace vantorell
