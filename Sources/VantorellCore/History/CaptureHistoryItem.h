#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

namespace vantorell {

// One entry of the capture history: a screenshot or a finished recording. Immutable once made;
// lists identify rows by `id()`.
class CaptureHistoryItem {
public:
    // The full captured image, unscaled.
    struct Screenshot {
        QImage image;
    };
    // The recorder's file, its duration in seconds exactly as reported and its own thumbnail.
    struct Recording {
        QUrl url;
        double duration = 0;
        std::optional<QImage> thumbnail;
    };
    using Payload = std::variant<Screenshot, Recording>;

    CaptureHistoryItem(QUuid id, QDateTime capturedAt, QString title, QString subtitle, Payload payload,
                       std::optional<QImage> thumbnail);

    const QUuid& id() const { return id_; }
    const QDateTime& capturedAt() const { return capturedAt_; }
    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    const Payload& payload() const { return payload_; }
    // The small picture rows draw: at most 120 px on its longer side.
    const std::optional<QImage>& thumbnail() const { return thumbnail_; }

    std::optional<QImage> screenshotImage() const;
    std::optional<QUrl> recordingURL() const;

private:
    QUuid id_;
    QDateTime capturedAt_;
    QString title_;
    QString subtitle_;
    Payload payload_;
    std::optional<QImage> thumbnail_;
};

} // namespace vantorell
