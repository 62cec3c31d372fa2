#include "VantorellCore/Models/RedactionStyle.h"

namespace vantorell {

QString rawValue(RedactionStyle style) {
    switch (style) {
    case RedactionStyle::pixelate:
        return QStringLiteral("pixelate");
    case RedactionStyle::blur:
        return QStringLiteral("blur");
    }
    return {};
}

} // namespace vantorell
