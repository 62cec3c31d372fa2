#include "VantorellCore/Export/GIFColorCounter.h"

#include <climits>

namespace vantorell {

void GIFColorCounter::add(const QImage& frame, const GIFFrameArea& area) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y)) + area.x;
        QRgb run = row[0];
        quint32 length = 0;
        for (int x = 0; x < area.width; ++x) {
            if (row[x] != run) {
                insert(run, length);
                run = row[x];
                length = 0;
            }
            ++length;
        }
        insert(run, length);
    }
}

std::vector<liq_histogram_entry> GIFColorCounter::entries() const {
    const quint32 centre = droppedBits_ == 0 ? 0 : 1u << (droppedBits_ - 1);
    std::vector<liq_histogram_entry> entries;
    entries.reserve(used_);
    for (size_t slot = 0; slot < keys_.size(); ++slot) {
        if (keys_[slot] == 0)
            continue;
        const QRgb rgb = keys_[slot] - 1;
        const liq_color color{uchar(qRed(rgb) + centre), uchar(qGreen(rgb) + centre),
                              uchar(qBlue(rgb) + centre), 255};
        entries.push_back({color, counts_[slot]});
    }
    return entries;
}

void GIFColorCounter::insert(QRgb pixel, quint32 count) {
    place((pixel & mask_) + 1, count);
    if (used_ * 2 <= keys_.size())
        return;
    if (used_ > kMaxColors)
        coarsen();
    else
        rebuild(keys_.size() * 2);
}

void GIFColorCounter::place(quint32 key, quint32 count) {
    const size_t mask = keys_.size() - 1;
    size_t slot = (key * 0x9E3779B1u) & mask;
    while (keys_[slot] != 0 && keys_[slot] != key)
        slot = (slot + 1) & mask;
    if (keys_[slot] == 0) {
        keys_[slot] = key;
        ++used_;
    }
    counts_[slot] = count > UINT_MAX - counts_[slot] ? UINT_MAX : counts_[slot] + count;
}

void GIFColorCounter::rebuild(size_t slotCount) {
    std::vector<quint32> keys(slotCount, 0);
    std::vector<quint32> counts(slotCount, 0);
    keys.swap(keys_);
    counts.swap(counts_);
    used_ = 0;
    for (size_t slot = 0; slot < keys.size(); ++slot) {
        if (keys[slot] != 0)
            place(((keys[slot] - 1) & mask_) + 1, counts[slot]);
    }
}

void GIFColorCounter::coarsen() {
    while (used_ > kMaxColors / 2 && droppedBits_ < 7) {
        ++droppedBits_;
        const quint32 channel = (0xffu << droppedBits_) & 0xffu;
        mask_ = channel | channel << 8 | channel << 16;
        rebuild(keys_.size());
    }
}

} // namespace vantorell
