#pragma once

#include "VantorellCore/Models/AnnotationItem.h"
#include "VantorellCore/Models/BeautifierConfig.h"
#include "VantorellCore/Models/ImageRect.h"

#include <QList>

#include <optional>

namespace vantorell {

// A whole annotation document as one value. The list is implicitly shared, so keeping many
// snapshots (undo history) costs little until one of them is changed. A default-made value is a
// new document: nothing drawn, no crop, backdrop off, next step 1.
struct AnnotationDocumentSnapshot {
    // Drawing order: the last item lies on top and is the first one hit tests find.
    QList<AnnotationItem> annotations;
    // None means the whole image.
    std::optional<ImageRect> cropRect;
    BeautifierConfig beautifier;
    int nextStepNumber = 1;

    AnnotationDocumentSnapshot() = default;
    // Raises `nextStepNumber` to at least 1; the field itself stores whatever is assigned.
    explicit AnnotationDocumentSnapshot(QList<AnnotationItem> annotations,
                                        std::optional<ImageRect> cropRect = std::nullopt,
                                        BeautifierConfig beautifier = BeautifierConfig::disabled(),
                                        int nextStepNumber = 1);

    friend bool operator==(const AnnotationDocumentSnapshot&, const AnnotationDocumentSnapshot&) = default;
};

} // namespace vantorell
