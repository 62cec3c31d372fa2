#pragma once

#include "VantorellCore/Stitching/SampledRows.h"
#include "VantorellCore/Stitching/TranslationEstimator.h"

namespace vantorell {

// Reduces each row of both images to one number, the mean luma of its sampled columns, and slides
// the two columns of numbers over each other: the shift with the smallest mean absolute difference
// over the overlap wins. Content scrolled up by s rows gives −s.
//
// Overlaps shorter than an eighth of the height are not tried, nor overlaps whose rows are all
// alike (a blank margin matches a blank margin anywhere), so that a tiny or featureless overlap
// cannot outscore the real one.
class RowSignatureEstimator final : public TranslationEstimator {
public:
    std::optional<double> verticalTranslation(const QImage& reference, const QImage& moved) const override;
    // The same on samples the caller already took of both images: a stitch samples every frame once
    // and would otherwise read each frame twice more from memory for its two estimates.
    std::optional<double> verticalTranslation(const SampledRows& reference, const SampledRows& moved) const;
};

} // namespace vantorell
