#pragma once

#include <Qt>

class QFrame;
class QWidget;

namespace vantorell {

// A one-point line in the hairline border colour. A horizontal line runs across its layout's
// width; a vertical one is `length` points tall, or as tall as its layout makes it when 0.
QFrame* hairlineDivider(Qt::Orientation orientation, QWidget* parent, int length = 0);

} // namespace vantorell
