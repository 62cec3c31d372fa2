#pragma once

#include "Platform/Media/FFmpegHandles.h"

#include <QImage>
#include <QSize>

#include <vector>

namespace vantorell::platform {

// Converts a recording's BGRA pictures to the YUV 4:2:0 its encoder takes, into one frame that is
// reused from picture to picture: pictures of the frame's size, as a recording's are, directly
// (convertBgraToYuv420), others scaled to it. Consecutive screen pictures mostly differ in a few bands (a
// clock, a cursor, a line being typed): when the picture keeps its size, only the rows that differ
// from the one converted before are converted again, with enough rows around them that each
// converted row comes out exactly as a conversion of the whole picture gives it; the others keep
// what they were. Used by one thread.
class FrameConverter {
public:
    // Pictures of any size are scaled to `output`.
    explicit FrameConverter(QSize output);

    // The YUV frame of `image`; null when FFmpeg cannot convert it. Valid until the next call.
    AVFrame* convert(const QImage& image);

    // How many rows of a picture the last call converted (all of them when it converted the
    // whole picture; none when nothing changed).
    int rowsConverted() const { return rowsConverted_; }

    // Rows are compared and converted in blocks of this many.
    static constexpr int blockRows = 16;
    // Rows converted beyond the blocks taken over on each side: more than the vertical colour
    // filter reaches, so that the rows taken over come out as in a whole conversion.
    static constexpr int marginRows = 16;

private:
    struct BandScaler {
        int rows = 0;
        ffmpeg::SwsPtr scaler;
        ffmpeg::FramePtr frame;
    };

    // Whether `image` is converted without the scaler: it has the output's size, whose sides are even.
    bool convertsDirectly(const QImage& image) const;
    bool convertWhole(const QImage& image);
    bool convertBand(const QImage& image, int firstRow, int endRow);
    BandScaler* bandScaler(int rows);

    const QSize output_;
    ffmpeg::FramePtr frame_;
    ffmpeg::SwsPtr scaler_;
    QSize scalerSource_;
    // The picture frame_ holds, held so that the next one can be compared with it.
    QImage converted_;
    // Scalers for bands of a few heights, most recently used last.
    std::vector<BandScaler> bandScalers_;
    std::vector<char> changedBlocks_;
    std::vector<char> blocksToConvert_;
    int rowsConverted_ = 0;
};

} // namespace vantorell::platform
