#include "VantorellCore/Rendering/ScratchImage.h"

namespace vantorell {

QImage ScratchImage::view(std::vector<uchar>& store, const QSize& size, QImage::Format format) {
    if (size.isEmpty())
        return {};
    const int bytesPerPixel = format == QImage::Format_Alpha8 ? 1 : 4;
    const qsizetype bytesPerLine = (qsizetype(size.width()) * bytesPerPixel + 3) / 4 * 4;
    const std::size_t needed = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (store.size() < needed)
        store.resize(needed);
    return QImage(store.data(), size.width(), size.height(), bytesPerLine, format);
}

void ScratchImage::trim(std::vector<uchar>& store) {
    if (store.size() > keepLimit) {
        store.clear();
        store.shrink_to_fit();
    }
}

} // namespace vantorell
