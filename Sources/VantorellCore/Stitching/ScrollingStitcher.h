#pragma once

#include "VantorellCore/Stitching/ScrollingStitchError.h"
#include "VantorellCore/Stitching/TranslationEstimator.h"

#include <QImage>
#include <QList>

#include <cstdint>

namespace vantorell {

// Turns the frames of a scrolling capture (successive captures of one screen region while its
// content scrolled down, in capture order) into one tall image: the bands at the top and bottom
// are found between the first two frames (rows that stay as they are, and rows that change in place
// while the page moves, such as a pager's prompt with its line number or a clock in a title), each
// scroll step is measured between the bands, only the newly revealed rows of each frame are kept,
// and the bands are added once: the top one from the first frame, the bottom one from the last,
// each beside the page it was shown with. A step is measured on every pixel and only used when no
// other shift explains the frames nearly as well, so that a page of lines alike (numbered lines, a
// log) is never stacked at a wrong offset: a frame that cannot be placed is left out and counted.
// Pure and synchronous: it may run on any thread.
namespace ScrollingStitcher {

struct StitchMetrics {
    std::int64_t inputFrameCount = 0;    // frames passed in, before any were dropped
    std::int64_t stitchedFrameCount = 0; // the first frame plus every later frame that added rows
    std::int64_t detectedHeaderHeight = 0;
    std::int64_t detectedFooterHeight = 0;
    std::int64_t outputWidth = 0;
    std::int64_t outputHeight = 0;
    // Frames after the last stitched one whose content moved by a shift that could not be told
    // for certain (the page repeats itself, or it scrolled past the previous frame): the image
    // ends before what they showed.
    std::int64_t unplacedFrameCount = 0;

    bool operator==(const StitchMetrics&) const = default;
};

struct StitchResult {
    QImage image;
    StitchMetrics metrics;
};

// Frames whose size differs from the first frame's are dropped. Throws ScrollingStitchError.
StitchResult stitchWithMetrics(const QList<QImage>& frames);

// The same with another estimator of scroll steps; its estimates are checked before they are used.
StitchResult stitchWithMetrics(const QList<QImage>& frames, const TranslationEstimator& estimator);

QImage stitch(const QList<QImage>& frames);

} // namespace ScrollingStitcher

} // namespace vantorell
