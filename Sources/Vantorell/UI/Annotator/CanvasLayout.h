#pragma once

#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace vantorell {

class AnnotationEditorEngine;

// Where the displayed composite sits on the annotator's canvas, and the two mappings between
// canvas points and pixels of the screenshot. The composite is already cropped and framed by the
// backdrop, so both mappings go through the crop's origin and the backdrop's margin, taken as the
// whole pixels the renderer cuts and pads with: a fractional crop or slider padding would otherwise
// put new annotations beside the pointer.
struct CanvasLayout {
    QRectF displayRect;
    double scale = 1;
    QPointF cropOffset;
    double beautifierPadding = 0;

    // The composite of `displayedSize` pixels fitted into `area` (never enlarged, centred), with the
    // crop and backdrop of `engine`'s document.
    static CanvasLayout fit(const QSizeF& area, const QSize& displayedSize,
                            const AnnotationEditorEngine& engine);
    // The same for `document` over a screenshot of `imageSize` pixels.
    static CanvasLayout fit(const QSizeF& area, const QSize& displayedSize, const QSizeF& imageSize,
                            const AnnotationDocumentSnapshot& document);

    ImagePoint viewToImage(const QPointF& point) const;
    QPointF imageToView(const ImagePoint& point) const;
    QRectF imageRectToView(const ImageRect& rect) const;

    bool operator==(const CanvasLayout&) const = default;
};

// Centre of the eyedropper loupe for a pointer at `hover` on a canvas of `container`: above and to
// the right of the pointer, flipped near the right and top edges.
QPointF loupePosition(const QPointF& hover, const QSizeF& container);

} // namespace vantorell
