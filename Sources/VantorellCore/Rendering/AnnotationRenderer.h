#pragma once

#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"
#include "VantorellCore/Models/AnnotationItem.h"
#include "VantorellCore/Rendering/AnnotationRendererError.h"
#include "VantorellCore/Rendering/RedactionFilter.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <memory>
#include <optional>

class QPainter;

namespace vantorell {

// Burns an annotation document into its image: redactions first (read from the base image's own
// pixels, so overlaps never compound), then one shared spotlight dimming, then every other
// annotation in list order; then the crop and, when switched on, the backdrop. Keeps nothing
// between calls; one renderer serves one thread at a time.
class AnnotationRenderer {
public:
    explicit AnnotationRenderer(
        std::shared_ptr<const RedactionFilter> filter = std::make_shared<PixelRedactionFilter>());

    // The finished picture. Throws AnnotationRendererError.
    QImage render(const QImage& baseImage, const AnnotationDocumentSnapshot& snapshot) const;

    // The picture for `snapshot` made from `previous`, the picture render() made for
    // `previousSnapshot` over the same base: only the area in which the two documents differ is
    // drawn again (marks only added at the end are drawn over `previous`), pixel for pixel as
    // render() draws it, and that area goes to `redrawn`. None when
    // the change cannot be drawn in place (a crop, a backdrop or a spotlight changed or involved, a
    // mark without finite bounds, a picture of another size); render() then draws it whole.
    // `spare`, when given, is an image of the same size that no one else holds and that equals
    // `previous` outside `spareDiffers`: the new picture is then drawn in it, and only that part of
    // `previous` is copied instead of all of it. Throws AnnotationRendererError.
    std::optional<QImage> renderChange(const QImage& baseImage, const AnnotationDocumentSnapshot& snapshot,
                                       const QImage& previous,
                                       const AnnotationDocumentSnapshot& previousSnapshot, QRect& redrawn,
                                       QImage spare = QImage(), const QRect& spareDiffers = QRect()) const;

    // The pixels that drawing `item` on an image of `imageSize` may touch, shadow and text
    // included; none when that is not known (a spotlight dims the whole picture).
    static std::optional<QRect> reachOf(const AnnotationItem& item, const QSize& imageSize);

    // The part of an image of `imageSize` that `cropRect` keeps, in the whole pixels the crop cuts
    // (origin floored); none when the crop is absent or too small to cut.
    static std::optional<QRect> cropArea(const QSize& imageSize, const std::optional<ImageRect>& cropRect);
    // The backdrop's margin in the whole pixels it is drawn with (halves away from zero).
    static int backdropPadding(const BeautifierConfig& config);

    // The ruler's measurement: "<dx> × <dy> px  •  <length> px", whole numbers.
    static QString rulerLabel(const ImagePoint& start, const ImagePoint& end);

    // Largest canvas the backdrop may ask for, in pixels; anything larger fails to create.
    static constexpr qint64 maxCanvasPixels = qint64(1) << 28;
    static constexpr int maxCanvasSide = 32767;

private:
    struct Spotlight {
        ImageRect rect;
        double cornerRadius;
        double dimOpacity;
    };

    // `opaque` tells whether every pixel of the result is opaque, known without reading them: a base
    // without alpha stays opaque under every mark, and each redaction's hidden pixels are checked.
    QImage renderAnnotatedLayer(const QImage& baseImage, const QList<AnnotationItem>& annotations,
                                bool& opaque) const;
    // Draws the annotations over a layer that holds the base image's pixels; with an `area`, only
    // those that reach into it, and the painter is clipped to it. Whether the layer stays opaque
    // where the redactions replaced it.
    bool drawAnnotations(QPainter& painter, const QImage& baseImage, const QList<AnnotationItem>& annotations,
                         const QRect& area) const;
    // Whether every region was replaced by opaque pixels.
    bool applyRedactions(const QList<AnnotationItem::Redaction>& redactions, const QImage& baseImage,
                         QPainter& layer) const;
    static void drawSpotlights(QPainter& painter, const QList<Spotlight>& spotlights,
                               const QSizeF& imageSize);
    static void drawItem(QPainter& painter, const AnnotationItem& item);
    static void drawRuler(QPainter& painter, const ImagePoint& start, const ImagePoint& end);
    static QImage applyBeautifier(const QImage& picture, const BeautifierConfig& config, bool knownOpaque);
    static bool isOpaque(const QImage& picture);

    std::shared_ptr<const RedactionFilter> filter_;
};

} // namespace vantorell
