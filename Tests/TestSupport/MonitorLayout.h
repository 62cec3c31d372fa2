#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QSize>

#include <vector>

namespace vantorell::testing {

// The frames of `columns` x `rows` monitors of `size` each, side by side from the top left, row
// after row.
std::vector<QRect> monitorGrid(const QSize& size, int columns, int rows);

// Splits the screen of the X server that `environment`'s DISPLAY names into RandR monitors with
// `frames` (xrandr --setmonitor, 96 dots per inch), and waits until the server lists exactly
// them. The first takes over the server's one output, so that the output's own monitor over the
// whole screen goes. False, with what xrandr said in `error`, when the server never lists them.
bool setMonitors(const QProcessEnvironment& environment, const std::vector<QRect>& frames, QString& error);

} // namespace vantorell::testing
