#pragma once

#include "VantorellCore/Models/AnnotationDocumentSnapshot.h"
#include "VantorellCore/Models/AnnotationItem.h"
#include "VantorellCore/Models/BeautifierConfig.h"
#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/DocumentCodingError.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"

#include <QByteArray>

namespace vantorell {

// The keyed (JSON) form of the document model. Keys are written in declaration order, an absent
// crop is left out, and each annotation kind is an object with its case name as the one key.
// Reading checks types strictly but keeps values exactly as read: none of the clamping the
// constructors do is applied, and keys it does not know are ignored.
//
// Works for ColorRGBA, ImagePoint, ImageRect, AnnotationItem::Kind, AnnotationItem,
// BeautifierConfig and AnnotationDocumentSnapshot.
class AnnotationDocumentCoder {
public:
    // Throws DocumentEncodingError for a number JSON cannot hold (NaN, infinities).
    template <typename T> static QByteArray encode(const T& value);
    // Throws DocumentDecodingError.
    template <typename T> static T decode(const QByteArray& json);
};

} // namespace vantorell
