#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"

#include <algorithm>
#include <utility>

namespace vantorell {

AnnotationDocumentSnapshot::AnnotationDocumentSnapshot(QList<AnnotationItem> items,
                                                       std::optional<ImageRect> crop,
                                                       BeautifierConfig backdrop, int stepNumber)
    : annotations(std::move(items)), cropRect(crop), beautifier(backdrop),
      nextStepNumber(std::max(stepNumber, 1)) {}

} // namespace vantorell
