#pragma once

#include <QImage>

#include <optional>

namespace vantorell {

// Estimates by how many pixel rows the content of one image has moved against another image of the
// same size. The stitcher asks for an estimate of every pair of frames whose interiors differ, but
// only uses it for interiors too short for its search over every shift; there it checks the estimate
// in both signs against the pixels and places nothing on an estimate that does not hold, so an
// estimator may be wrong or give nothing.
class TranslationEstimator {
public:
    virtual ~TranslationEstimator() = default;

    // The vertical translation of `moved` against `reference` in pixels, or none. The images may
    // borrow the pixels of the stitcher's frames: they are valid during the call only, and an
    // estimator that keeps one keeps a copy().
    virtual std::optional<double> verticalTranslation(const QImage& reference, const QImage& moved) const = 0;
};

} // namespace vantorell
