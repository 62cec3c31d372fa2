#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QStringList>

namespace vantorell::testing {

// `count` lines of made-up prose, each as many words as fit in `width` pixels of `font`: ragged on
// the right, as text set flush left is. `seed` carries on from one call to the next.
QStringList proseLines(qsizetype count, const QFont& font, int width, quint32& seed);

// Columns of proportional text side by side, the lines of all columns on the same baselines.
struct ColumnLayout {
    QSize page;
    int columns = 1;
    // The distance from one column's left edge to the next one's, and the width the lines of a
    // column may take of it: the rest is the gutter at its narrowest.
    int pitch = 0;
    int textWidth = 0;
    int pixelSize = 0;
    int lineStep = 0;
    int linesPerColumn = 0;
    // A bold heading above each column, 0 for none.
    int headingSize = 0;
};

struct ColumnPage {
    QImage image;
    // What the page says in reading order: each column's lines, heading first, column by column.
    QStringList lines;
};

ColumnPage drawColumnPage(const ColumnLayout& layout);

} // namespace vantorell::testing
