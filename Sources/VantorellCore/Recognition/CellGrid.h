#pragma once

#include <utility>
#include <vector>

namespace vantorell {

// The cells of fixed-pitch text: column x is a border between two cells where (x - phase) is a
// multiple of pitch. Found from how many rows of a stretch of text hold ink in each column: glyphs
// of fixed-pitch text keep a margin to their cell's borders, so on its own grid the borders hold a
// small part of the average ink (a tenth or less), while proportional text puts its glyphs
// anywhere and every choice of borders holds about the average (nine tenths or more).
struct CellGrid {
    int pitch = 0;
    int phase = 0;

    // The mean ink of the columns [left, right) that lie on the grid's borders over the mean ink of
    // all of them; `counts` holds the ink of each of the page's columns. 1 where there is no ink.
    double borderInkShare(const std::vector<int>& counts, int left, int right) const;

    // The grid whose borders hold the least ink in columns [left, right), of the pitches
    // fixed-pitch text whose lines are about `rowHeight` high can have (a cell is about half as
    // wide as a line is high), with its border ink share; a pitch of 0 and a share of 1 where the
    // columns hold no ink or too few cells to tell a grid from chance.
    static std::pair<CellGrid, double> likeliest(const std::vector<int>& counts, int left, int right,
                                                 double rowHeight);

    // Whether the text in columns [left.first, left.second) and that in [right.first,
    // right.second) is fixed-pitch text on one grid: one terminal's or editor's text, whose blank
    // columns are its own spaces lined up. The grid is the clearest of `around` (the likeliest of
    // all the text around both sides) and each side's own; each side holds little ink on its
    // borders, but for a side of fewer than four cells, too little to tell one grid from another.
    static bool holdsBoth(const std::vector<int>& counts, std::pair<int, int> left, std::pair<int, int> right,
                          double rowHeight, const std::pair<CellGrid, double>& around);
};

} // namespace vantorell
