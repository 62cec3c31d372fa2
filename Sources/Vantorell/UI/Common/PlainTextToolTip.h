#pragma once

#include <QString>

namespace vantorell {

// A tooltip that shows `text` exactly as it is. Qt renders a tooltip as rich text whenever it
// looks like markup, so a folder named "<b>x</b>" or "<img src=...>" would be drawn bold or load
// the image; text from outside (paths, file names, titles) goes through here.
QString plainTextToolTip(const QString& text);

} // namespace vantorell
