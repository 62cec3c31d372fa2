#pragma once

#include "Platform/Desktop/PrivateDirectory.h"
#include "Vantorell/Services/Recording/RecordingResult.h"
#include "VantorellCore/Export/ExportFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace vantorell {

// A screenshot or a finished recording as the user has it in hand after a capture, and the one
// road out of the application for it: copy, drag file, save, the file to reveal and its label.
//
// A screenshot's PNG is encoded once, on a worker thread, and every copy, drag file and PNG save
// is served from that encoding. Asking for the encoding before it is done waits for it. A
// recording is its file: copied as its URL, dragged and revealed as it is.
class PresentedCapture : public QObject {
    Q_OBJECT
public:
    using PngEncoder = std::function<QByteArray(const QImage&)>;

    // The private folder drag files are written into, and how its entries are dated and named.
    struct DragFolder {
        static constexpr int keptFiles = 15;

        QString path = platform::PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag"));
        platform::PrivateDirectory::TimestampReader readTime = [](const QString& entry) {
            return platform::PrivateDirectory::creationTime(entry);
        };
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    // The application's PNG encoder (ImageExporter's); throws when the image cannot be encoded.
    static PngEncoder standardPngEncoder();

    // Starts encoding `image` with `encodePng` at once and, with a `dragFolder`, then writes the
    // drag file from the encoding, both off the GUI thread.
    explicit PresentedCapture(QImage image, std::optional<DragFolder> dragFolder = std::nullopt,
                              PngEncoder encodePng = standardPngEncoder(), QObject* parent = nullptr);
    // A recording, whose file is already written.
    explicit PresentedCapture(RecordingResult recording, QObject* parent = nullptr);
    ~PresentedCapture() override;

    // The screenshot, or the recording's thumbnail (null without one).
    const QImage& image() const { return image_; }
    bool isEncoded() const { return recording_ || work_.isFinished(); }

    // "1920 × 1080 px" for a screenshot, "MP4" or "GIF" for a recording.
    QString label() const;
    // The file the capture is kept in, to copy as a file and reveal: a recording's; nothing for a
    // screenshot, which is kept in memory until it is saved.
    std::optional<QUrl> file() const;

    // The PNG bytes; empty when the image could not be encoded, and for a recording.
    QByteArray png() const;
    // The drag file: a recording's own file; for a screenshot nothing without a drag folder, or
    // when the PNG could not be encoded or written, and sent by dragFileReady() too.
    std::optional<QUrl> dragFile() const;

    // Replaces the clipboard with the image as "image/png" (the encoding, once done) and
    // "image/tiff", without waiting for the encoding, or with a recording's file URL. Returns
    // whether anything is offered.
    bool copyToClipboard() const;
    // Writes a screenshot as a new file in `folder` under the capture file name. A PNG is the
    // encoding; a JPEG is encoded for the occasion. Throws as ImageExporter::save does. A
    // recording is not written again: its own file.
    QUrl save(const QUrl& folder, ExportFormat format, const QString& prefix, const QDateTime& date) const;

    // "1920 × 1080 px".
    static QString pixelSizeText(const QImage& image);

    // Writes `png` into the private drag folder under "Vantorell-<time>.png", pruning the folder
    // to its newest files first. Nothing for empty bytes or a folder that is not our own.
    static std::optional<QUrl> writeDragFile(const QByteArray& png, const DragFolder& folder);

signals:
    // A screenshot's, on the GUI thread, once the drag file is written (or has failed: then
    // empty). A recording's file is there from the start and is not sent.
    void dragFileReady(const std::optional<QUrl>& file);

private:
    struct Encoded {
        QByteArray png;
        std::exception_ptr error;
        std::optional<QUrl> dragFile;
    };
    Encoded encoded() const;
    // Throws what the encoder threw.
    static QByteArray pngOrThrow(const Encoded& result);

    QImage image_;
    std::optional<RecordingResult> recording_;
    QFuture<Encoded> work_;
    QFutureWatcher<Encoded> watcher_;
};

} // namespace vantorell
