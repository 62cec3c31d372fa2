#pragma once

#include "VantorellCore/Models/ImageRect.h"
#include "VantorellCore/Recognition/SensitiveCategory.h"

#include <QString>

namespace vantorell {

// Sensitive text found in an image, with the box to redact in image pixels (origin top left).
struct DetectedSensitiveRegion {
    SensitiveCategory category = SensitiveCategory::email;
    QString matchedText;
    ImageRect rect;

    bool operator==(const DetectedSensitiveRegion&) const = default;
};

} // namespace vantorell
