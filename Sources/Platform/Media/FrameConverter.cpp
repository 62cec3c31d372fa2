#include "Platform/Media/FrameConverter.h"

#include "Platform/Media/BgraToYuv420.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

extern "C" {
#include <libavutil/opt.h>
}

namespace vantorell::platform {

namespace {

// Frames larger than this are converted in slices on several threads: on one thread the
// conversion of such a frame holds up the encoding of 60 fps on a busy machine. Up to it one
// thread keeps up easily, and slices would cost more CPU time, each frame, for nothing.
constexpr long long kLargestFrameOnOneThread = 1280LL * 720;
// Band heights are rounded up to a multiple of this, so that a few scalers serve every band.
constexpr int kBandRowsStep = 64;
// Bands that cover more than this share of the picture are converted with the whole of it.
constexpr int kWholeShareNumerator = 1;
constexpr int kWholeShareDenominator = 2;
// The band scalers kept.
constexpr std::size_t kBandScalers = 6;

// BGRA of `source` to YUV 4:2:0 of `target`, on up to `threads` threads.
ffmpeg::SwsPtr makeScaler(QSize source, QSize target, unsigned threads) {
    ffmpeg::SwsPtr scaler(sws_alloc_context());
    if (!scaler)
        return nullptr;
    SwsContext* s = scaler.get();
    if (av_opt_set_int(s, "srcw", source.width(), 0) < 0 ||
        av_opt_set_int(s, "srch", source.height(), 0) < 0 ||
        av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0) < 0 ||
        av_opt_set_int(s, "dstw", target.width(), 0) < 0 ||
        av_opt_set_int(s, "dsth", target.height(), 0) < 0 ||
        av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0) < 0 ||
        av_opt_set_int(s, "sws_flags", SWS_BICUBIC, 0) < 0)
        return nullptr;
    // Slice threads where this FFmpeg offers them; one thread otherwise.
    av_opt_set_int(s, "threads", threads, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0)
        return nullptr;
    // Full-range RGB to the limited-range BT.709 the stream is tagged with.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return scaler;
}

// `image` as BGRA bytes: itself, or a copy in `converted`.
const QImage& bgraPixels(const QImage& image, QImage& converted) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        converted = image.convertToFormat(QImage::Format_RGB32);
        return converted;
    }
}

ffmpeg::FramePtr makeFrame(QSize size) {
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

void copyRows(const AVFrame* from, int fromRow, AVFrame* to, int toRow, int rows, int plane, int rowBytes) {
    for (int row = 0; row < rows; ++row)
        std::memcpy(to->data[plane] + std::ptrdiff_t(toRow + row) * to->linesize[plane],
                    from->data[plane] + std::ptrdiff_t(fromRow + row) * from->linesize[plane],
                    std::size_t(rowBytes));
}

} // namespace

FrameConverter::FrameConverter(QSize output) : output_(output), frame_(makeFrame(output)) {}

AVFrame* FrameConverter::convert(const QImage& image) {
    rowsConverted_ = 0;
    if (!frame_ || image.isNull())
        return nullptr;
    // The encoder has let go of the frame by now; should it not have, its pictures are copied.
    if (av_frame_make_writable(frame_.get()) < 0)
        return nullptr;
    QImage copy;
    const QImage& pixels = bgraPixels(image, copy);
    // Until this picture is converted, the frame holds no known picture: a conversion that
    // fails half-way leaves the next one to convert everything.
    const QImage before = std::exchange(converted_, QImage());
    // Bands line up with the colour rows only in a picture of even sides, as recordings are.
    const bool comparable = !before.isNull() && pixels.size() == output_ && before.size() == output_ &&
                            output_.width() % 2 == 0 && output_.height() % 2 == 0;
    if (!comparable) {
        if (!convertWhole(pixels))
            return nullptr;
        converted_ = pixels;
        return frame_.get();
    }

    const int height = output_.height();
    const auto rowBytes = std::size_t(output_.width()) * 4;
    const int blocks = (height + blockRows - 1) / blockRows;
    changedBlocks_.assign(std::size_t(blocks), 0);
    if (pixels.constBits() != before.constBits() || pixels.bytesPerLine() != before.bytesPerLine()) {
        for (int block = 0; block < blocks; ++block) {
            const int end = std::min(height, (block + 1) * blockRows);
            for (int row = block * blockRows; row < end; ++row) {
                if (std::memcmp(pixels.constScanLine(row), before.constScanLine(row), rowBytes) != 0) {
                    changedBlocks_[std::size_t(block)] = 1;
                    break;
                }
            }
        }
    }
    // Through the scaler, a changed row also changes the colour of rows around it, which the
    // vertical colour filter reaches: the blocks beside a changed one are converted again too.
    const int reach = convertsDirectly(pixels) ? 0 : 1;
    int convertedRows = 0;
    blocksToConvert_.assign(std::size_t(blocks), 0);
    for (int block = 0; block < blocks; ++block) {
        const auto changed = [&](int index) {
            return index >= 0 && index < blocks && changedBlocks_[std::size_t(index)] != 0;
        };
        if (changed(block - reach) || changed(block) || changed(block + reach)) {
            blocksToConvert_[std::size_t(block)] = 1;
            convertedRows += std::min(height, (block + 1) * blockRows) - block * blockRows;
        }
    }
    if (convertedRows * kWholeShareDenominator > height * kWholeShareNumerator) {
        if (!convertWhole(pixels))
            return nullptr;
    } else {
        for (int block = 0; block < blocks;) {
            if (!blocksToConvert_[std::size_t(block)]) {
                ++block;
                continue;
            }
            int end = block;
            while (end < blocks && blocksToConvert_[std::size_t(end)])
                ++end;
            if (!convertBand(pixels, block * blockRows, std::min(height, end * blockRows)))
                return nullptr;
            block = end;
        }
    }
    converted_ = pixels;
    return frame_.get();
}

bool FrameConverter::convertsDirectly(const QImage& image) const {
    return image.size() == output_ && output_.width() % 2 == 0 && output_.height() % 2 == 0;
}

bool FrameConverter::convertWhole(const QImage& image) {
    if (convertsDirectly(image)) {
        convertBgraToYuv420(image, 0, output_.height(), frame_.get());
        rowsConverted_ = output_.height();
        return true;
    }
    if (!scaler_ || image.size() != scalerSource_) {
        const bool large = static_cast<long long>(image.width()) * image.height() > kLargestFrameOnOneThread;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        scaler_ = makeScaler(image.size(), output_, large ? std::min(cores, 4u) : 1u);
        scalerSource_ = image.size();
    }
    if (!scaler_)
        return false;
    // The frame API is the one that spreads the conversion over the scaler's threads. The
    // picture is lent to it for the call, not copied.
    ffmpeg::FramePtr source(av_frame_alloc());
    if (!source)
        return false;
    source->format = AV_PIX_FMT_BGRA;
    source->width = image.width();
    source->height = image.height();
    source->data[0] = const_cast<uint8_t*>(image.constBits());
    source->linesize[0] = static_cast<int>(image.bytesPerLine());
    source->buf[0] = av_buffer_create(
        source->data[0], static_cast<size_t>(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr,
        AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0] || sws_scale_frame(scaler_.get(), frame_.get(), source.get()) < 0)
        return false;
    rowsConverted_ = output_.height();
    return true;
}

bool FrameConverter::convertBand(const QImage& image, int firstRow, int endRow) {
    // Bands start on a block's first row, an even one; those of the direct conversion need no
    // margins.
    if (convertsDirectly(image)) {
        convertBgraToYuv420(image, firstRow, endRow, frame_.get());
        rowsConverted_ += endRow - firstRow;
        return true;
    }
    const int height = output_.height();
    // The band with its margins, of a height a kept scaler has; at an edge of the picture it
    // reaches the edge, where a whole conversion treats the rows alike. The band starts on an
    // even row, so that its colour rows line up with the picture's.
    int top = std::max(0, firstRow - marginRows);
    const int wanted = std::min(height, endRow + marginRows) - top;
    const int rows = std::min(height, (wanted + kBandRowsStep - 1) / kBandRowsStep * kBandRowsStep);
    top = std::min(top, height - rows);
    BandScaler* band = bandScaler(rows);
    if (!band)
        return false;
    const uint8_t* source = image.constScanLine(top);
    const int stride = static_cast<int>(image.bytesPerLine());
    if (sws_scale(band->scaler.get(), &source, &stride, 0, rows, band->frame->data, band->frame->linesize) !=
        rows)
        return false;
    const int width = output_.width();
    copyRows(band->frame.get(), firstRow - top, frame_.get(), firstRow, endRow - firstRow, 0, width);
    const int chromaWidth = (width + 1) / 2;
    for (int plane = 1; plane <= 2; ++plane)
        copyRows(band->frame.get(), (firstRow - top) / 2, frame_.get(), firstRow / 2,
                 (endRow + 1) / 2 - firstRow / 2, plane, chromaWidth);
    rowsConverted_ += rows;
    return true;
}

FrameConverter::BandScaler* FrameConverter::bandScaler(int rows) {
    const auto found = std::find_if(bandScalers_.begin(), bandScalers_.end(),
                                    [rows](const BandScaler& band) { return band.rows == rows; });
    if (found != bandScalers_.end()) {
        std::rotate(found, found + 1, bandScalers_.end());
        return &bandScalers_.back();
    }
    const QSize size(output_.width(), rows);
    BandScaler band{rows, makeScaler(size, size, 1), makeFrame(size)};
    if (!band.scaler || !band.frame)
        return nullptr;
    if (bandScalers_.size() >= kBandScalers)
        bandScalers_.erase(bandScalers_.begin());
    bandScalers_.push_back(std::move(band));
    return &bandScalers_.back();
}

} // namespace vantorell::platform
