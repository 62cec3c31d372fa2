#pragma once

#include <QString>

#include <vector>

namespace vantorell::testing {

// The relative strength of `frequency` in mono `samples` (Goertzel power per sample), for telling
// which tone a recording carries.
double toneStrength(const std::vector<float>& samples, double frequency, int sampleRate = 48000);

// A movie's sound as ffmpeg plays it: mono, 48 kHz, from the movie's start; empty when it cannot
// be read.
std::vector<float> playedSound(const QString& path);

} // namespace vantorell::testing
