#include "VantorellCore/History/CaptureHistoryStore.h"

#include "VantorellCore/Support/Rounding.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace vantorell {

namespace {

// Minutes and seconds; minutes go past 59 rather than growing an hours field.
QString durationText(double seconds) {
    const std::int64_t whole = std::max<std::int64_t>(truncatedToInt64(seconds).value_or(0), 0);
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, zero).arg(whole % 60, 2, 10, zero);
}

} // namespace

CaptureHistoryStore::CaptureHistoryStore(int maxItems, QObject* parent)
    : QObject(parent), maxItems_(std::max(maxItems, 1)) {}

CaptureHistoryItem CaptureHistoryStore::addScreenshot(const QImage& image, const QString& sourceLabel,
                                                      const QDateTime& capturedAt) {
    const QString subtitle = QStringLiteral("%1 \u00d7 %2").arg(image.width()).arg(image.height());
    CaptureHistoryItem item(QUuid::createUuid(), capturedAt, sourceLabel, subtitle,
                            CaptureHistoryItem::Screenshot{image}, makeThumbnail(image, thumbnailSize));
    insert(item);
    return item;
}

CaptureHistoryItem CaptureHistoryStore::addRecording(const QUrl& url, double duration,
                                                     const std::optional<QImage>& thumbnail,
                                                     const QString& formatLabel,
                                                     const QDateTime& capturedAt) {
    std::optional<QImage> rowThumbnail;
    if (thumbnail)
        rowThumbnail = makeThumbnail(*thumbnail, thumbnailSize);
    CaptureHistoryItem item(QUuid::createUuid(), capturedAt, formatLabel + QStringLiteral(" Recording"),
                            durationText(duration), CaptureHistoryItem::Recording{url, duration, thumbnail},
                            std::move(rowThumbnail));
    insert(item);
    return item;
}

void CaptureHistoryStore::insert(CaptureHistoryItem item) {
    items_.prepend(std::move(item));
    emit itemsChanged();
    if (items_.size() > maxItems_) {
        items_.remove(maxItems_, items_.size() - maxItems_);
        emit itemsChanged();
    }
}

std::optional<QImage> CaptureHistoryStore::latestScreenshot() const {
    for (const CaptureHistoryItem& item : items_) {
        if (std::optional<QImage> image = item.screenshotImage())
            return image;
    }
    return std::nullopt;
}

std::optional<CaptureHistoryItem> CaptureHistoryStore::item(const QUuid& id) const {
    const auto found = std::find_if(items_.cbegin(), items_.cend(),
                                    [&](const CaptureHistoryItem& item) { return item.id() == id; });
    if (found == items_.cend())
        return std::nullopt;
    return *found;
}

void CaptureHistoryStore::remove(const QUuid& id) {
    items_.removeIf([&](const CaptureHistoryItem& item) { return item.id() == id; });
    emit itemsChanged();
}

void CaptureHistoryStore::clear() {
    items_.clear();
    emit itemsChanged();
}

std::optional<QImage> CaptureHistoryStore::makeThumbnail(const QImage& image, int maxDimension) {
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const double scale = std::min(static_cast<double>(maxDimension) / std::max(width, height), 1.0);
    const int thumbWidth = roundedToInt(width * scale, 1, std::numeric_limits<int>::max(), 1);
    const int thumbHeight = roundedToInt(height * scale, 1, std::numeric_limits<int>::max(), 1);

    QImage thumbnail(thumbWidth, thumbHeight, QImage::Format_ARGB32_Premultiplied);
    if (thumbnail.isNull())
        return std::nullopt;
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Reduce with area averaging first: a bilinear draw alone samples only a few source pixels
    // of a large capture and lets thin text lines vanish.
    const QImage reduced =
        image.scaled(thumbWidth, thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QRect(0, 0, thumbWidth, thumbHeight), reduced.isNull() ? image : reduced);
    painter.end();
    return thumbnail;
}

} // namespace vantorell
