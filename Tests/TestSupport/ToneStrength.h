#pragma once

#include <vector>

namespace vantorell::testing {

// The relative strength of `frequency` in mono `samples` (Goertzel power per sample), for telling
// which tone a recording carries.
double toneStrength(const std::vector<float>& samples, double frequency, int sampleRate = 48000);

} // namespace vantorell::testing
