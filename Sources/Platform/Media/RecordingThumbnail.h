#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

struct AVFrame;

namespace vantorell::platform {

// The picture of a recording shown in the history and on the capture card.
class RecordingThumbnail {
public:
    // The movie's first frame, upright, scaled straight from the decoded picture to fit
    // maxSize x maxSize; none when the file has no decodable video.
    static std::optional<QImage> generateThumbnail(const QString& path);

    // Scales the decoded `frame` into `target` (RGB32, any size), touching nothing outside the
    // target's own pixels; false when the frame cannot be converted.
    static bool convertFrame(const AVFrame* frame, QImage& target);

    // `size` scaled down to fit `bound`, keeping its aspect ratio; never enlarged.
    static QSize fittingSize(QSize size, QSize bound = {maxSize, maxSize});

    static constexpr int maxSize = 960;
};

} // namespace vantorell::platform
