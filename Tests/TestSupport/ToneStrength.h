#pragma once

#include <QString>

#include <vector>

namespace vantorell::testing {

// The relative strength of `frequency` in mono `samples` (Goertzel power per sample), for telling
// which tone a recording carries.
double toneStrength(const std::vector<float>& samples, double frequency, int sampleRate = 48000);

// The loudness (root mean square) of each `window` seconds of `samples`, from the first.
std::vector<double> windowLoudness(const std::vector<float>& samples, double window, int sampleRate = 48000);

// A run of near silence inside sound: where it begins and how long it lasts, in seconds.
struct SilentRun {
    double start = 0;
    double length = 0;
};
// The runs of at least `shortest` seconds in which no sample of `samples` between `from` and `to`
// seconds reaches `floor`: inside a steady tone, holes in the sound (a tone crosses zero far
// faster than that).
std::vector<SilentRun> silentRuns(const std::vector<float>& samples, double from, double to, float floor,
                                  double shortest = 0.002, int sampleRate = 48000);

// A movie's sound as ffmpeg plays it: mono, 48 kHz, from the movie's start; empty when it cannot
// be read.
std::vector<float> playedSound(const QString& path);

} // namespace vantorell::testing
