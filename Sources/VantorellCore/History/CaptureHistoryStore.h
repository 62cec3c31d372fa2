#pragma once

#include "VantorellCore/History/CaptureHistoryItem.h"

#include <QList>
#include <QObject>

#include <optional>

namespace vantorell {

// The most recent captures of this run, newest first, kept in memory only. Every change of the
// list is announced through itemsChanged(), after the change: adding to a full list announces
// the new entry and then the trimming as two changes.
class CaptureHistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vantorell::CaptureHistoryItem> items READ items NOTIFY itemsChanged)

public:
    static constexpr int defaultLimit = 15;
    static constexpr int thumbnailSize = 120;

    // A limit below 1 keeps one entry.
    explicit CaptureHistoryStore(int maxItems, QObject* parent = nullptr);

    const QList<CaptureHistoryItem>& items() const { return items_; }
    int maxItems() const { return maxItems_; }

    CaptureHistoryItem addScreenshot(const QImage& image, const QString& sourceLabel,
                                     const QDateTime& capturedAt);
    // A duration that is negative, not finite or too large for whole seconds shows as 00:00;
    // the entry's payload keeps it as given.
    CaptureHistoryItem addRecording(const QUrl& url, double duration, const std::optional<QImage>& thumbnail,
                                    const QString& formatLabel, const QDateTime& capturedAt);

    // The image of the newest screenshot; recordings in front of it are skipped.
    std::optional<QImage> latestScreenshot() const;
    std::optional<CaptureHistoryItem> item(const QUuid& id) const;

    // Both announce one change even when nothing was removed.
    void remove(const QUuid& id);
    void clear();

    // A copy at most `maxDimension` px on its longer side, never enlarged; none for an empty image.
    static std::optional<QImage> makeThumbnail(const QImage& image, int maxDimension);

signals:
    void itemsChanged();

private:
    void insert(CaptureHistoryItem item);

    QList<CaptureHistoryItem> items_;
    int maxItems_;
};

} // namespace vantorell
