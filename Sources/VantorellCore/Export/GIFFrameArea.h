#pragma once

#include <QImage>

namespace vantorell {

// A box of a GIF frame in pixels. A frame that follows one of its own size sends only the box that
// changed since: scrolling text over flat areas then costs a fraction of a whole frame.
struct GIFFrameArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const GIFFrameArea&) const = default;

    static GIFFrameArea wholeOf(const QImage& image);
    // The box around every pixel that differs between two RGB32 frames of the same size; empty when
    // none does.
    static GIFFrameArea changed(const QImage& previous, const QImage& current);
};

} // namespace vantorell
