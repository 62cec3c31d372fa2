#pragma once

#include <QString>

namespace vantorell::testing {

// The share (0...1) of characters read right: one minus the edit distance between what was drawn
// and what was read, over the drawn text's length.
double characterAccuracy(const QString& expected, const QString& actual);

} // namespace vantorell::testing
