#pragma once

#include <QColor>
#include <QString>

namespace vantorell {

// What an area selection is for. Only recordArea offers the whole screen as an outcome.
enum class AreaSelectionMode { captureArea, captureOCR, scrollingCapture, recordArea };

// The line the instruction bar shows for `mode`.
QString instructionText(AreaSelectionMode mode);
// The colour of the dot that leads the instruction bar.
QColor instructionDotColour(AreaSelectionMode mode);

} // namespace vantorell
