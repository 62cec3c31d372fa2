#pragma once

#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"
#include "VantorellCore/Models/RedactionStyle.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <variant>

namespace vantorell {

// One annotation of a document: identity, shape, colour and stroke width. The model checks
// nothing; the editor's add operations are what keep new annotations sensible.
struct AnnotationItem {
    struct Arrow {
        ImagePoint start;
        ImagePoint end;
        friend bool operator==(const Arrow&, const Arrow&) = default;
    };
    struct Rectangle {
        ImageRect rect;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
    struct RoundedBox {
        ImageRect rect;
        double cornerRadius = 0;
        friend bool operator==(const RoundedBox&, const RoundedBox&) = default;
    };
    struct StepBadge {
        ImagePoint center;
        int number = 0;
        double radius = 0;
        friend bool operator==(const StepBadge&, const StepBadge&) = default;
    };
    struct FreehandPen {
        QList<ImagePoint> points;
        friend bool operator==(const FreehandPen&, const FreehandPen&) = default;
    };
    struct Highlighter {
        QList<ImagePoint> points;
        friend bool operator==(const Highlighter&, const Highlighter&) = default;
    };
    // Lines are separated by line feeds. Texts compare equal when canonically equivalent, so a
    // precomposed "é" equals "e" followed by a combining accent.
    struct TextLabel {
        ImagePoint origin;
        QString text;
        double fontSize = 0;
        bool hasPillBackground = false;
        friend bool operator==(const TextLabel& a, const TextLabel& b);
    };
    // `intensity` is the cell size (pixelate) or blur radius (blur), in image pixels.
    struct Redaction {
        ImageRect rect;
        RedactionStyle style = RedactionStyle::pixelate;
        double intensity = 0;
        friend bool operator==(const Redaction&, const Redaction&) = default;
    };
    struct Spotlight {
        ImageRect rect;
        double cornerRadius = 0;
        double dimOpacity = 0;
        friend bool operator==(const Spotlight&, const Spotlight&) = default;
    };
    struct Ruler {
        ImagePoint start;
        ImagePoint end;
        friend bool operator==(const Ruler&, const Ruler&) = default;
    };

    using Kind = std::variant<Arrow, Rectangle, RoundedBox, StepBadge, FreehandPen, Highlighter, TextLabel,
                              Redaction, Spotlight, Ruler>;

    QUuid id;
    Kind kind;
    ColorRGBA color;
    double strokeWidth = 0;

    // Selection and hit box, padded per kind so that thin shapes stay easy to pick.
    ImageRect boundingRect() const;
    // A copy moved by (dx, dy) with the same identity. Redactions and spotlights are cut to the
    // image; every other kind may leave it.
    AnnotationItem translated(double dx, double dy, const QSizeF& imageSize) const;
    // Whether `point` lies in the bounding box grown by `tolerance`; minimum edges count as
    // inside, maximum edges as outside.
    bool hitTest(const ImagePoint& point, double tolerance) const;

    friend bool operator==(const AnnotationItem&, const AnnotationItem&) = default;
};

} // namespace vantorell
