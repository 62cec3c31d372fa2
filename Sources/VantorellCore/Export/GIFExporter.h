#pragma once

#include "VantorellCore/Export/GIFExportError.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace vantorell {

// Writes screen recordings as endlessly looping animated GIFs with one global colour table.
class GIFExporter {
public:
    GIFExporter() = delete;

    // Encodes the frames, looping for ever, and writes them into `folder` (created with its parents
    // when missing) as a new "Vantorell-Clip-<stamp>[-n].gif" that never replaces anything; returns
    // the written file's URL. Throws GIFExportError, or SystemError when the folder cannot be made
    // or the write fails.
    static QUrl save(const QList<QImage>& frames, const QUrl& folder, double frameDelay, int maxDimension,
                     const QDateTime& date);

    // The whole GIF in memory. `frameDelay` is in seconds (kept within 0.02 to 2 s), a negative
    // `loopCount` means 0, which repeats for ever; frames whose longest side exceeds
    // `maxDimension` (when positive) are scaled down to it.
    static QByteArray encode(const QList<QImage>& frames, double frameDelay, int loopCount, int maxDimension);

    // Hands out frame `index` (0 to count - 1) when the encoder needs it, each up to twice and with
    // the same pixels both times; a caller that keeps its frames compressed so never holds them all
    // expanded at once.
    using FrameSource = std::function<QImage(qsizetype index)>;
    static QUrl save(qsizetype frameCount, const FrameSource& frameAt, const QUrl& folder, double frameDelay,
                     int maxDimension, const QDateTime& date);
    static QByteArray encode(qsizetype frameCount, const FrameSource& frameAt, double frameDelay,
                             int loopCount, int maxDimension);

    // As above, each frame shown for its own duration in seconds (a recording's frames last until
    // the picture next changed). Delays are whole hundredths of a second, at least two, placed so
    // that the animation lasts as long as the durations add up to.
    static QUrl save(qsizetype frameCount, const FrameSource& frameAt, const std::vector<double>& durations,
                     const QUrl& folder, int maxDimension, const QDateTime& date);
    static QByteArray encode(qsizetype frameCount, const FrameSource& frameAt,
                             const std::vector<double>& durations, int loopCount, int maxDimension);
    // Writes an encoded GIF into `folder` (created with its parents when missing) under the name
    // `save` gives it; returns the written file's URL. Throws SystemError as `save` does.
    static QUrl write(const QByteArray& gif, const QUrl& folder, const QDateTime& date);
    static std::vector<int> delaysFor(const std::vector<double>& durations);

    static QString defaultGIFFilename(const QString& prefix, const QDateTime& date);

private:
    static constexpr int kMinimumDelay = 2;
    static constexpr int kMaximumDelay = 0xffff;
    static QByteArray encode(qsizetype frameCount, const FrameSource& frameAt, std::vector<int> delays,
                             int loopCount, int maxDimension);
    static QImage scaleIfNeeded(const QImage& frame, int maxDimension);
};

} // namespace vantorell
