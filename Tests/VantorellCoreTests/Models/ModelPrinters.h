#pragma once

// Readable failure messages for the model values in GoogleTest assertions.

#include "VantorellCore/Models/ColorRGBA.h"
#include "VantorellCore/Models/ImagePoint.h"
#include "VantorellCore/Models/ImageRect.h"

#include <QString>

#include <ostream>

namespace vantorell {

inline void PrintTo(const ImagePoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const ImageRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

inline void PrintTo(const ColorRGBA& c, std::ostream* os) {
    *os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

} // namespace vantorell

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
