#pragma once

#include <QImage>
#include <QString>

class QScreen;

namespace vantorell::testing {

// An opaque image in which every pixel tells its position, so that a copy can be told from another
// image of the same size; `seed` shifts the pattern.
QImage patterned(int width, int height, int seed = 0);

// The application's screen called `name`, or null.
QScreen* screenNamed(const QString& name);

} // namespace vantorell::testing
