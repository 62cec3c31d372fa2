#include "ToneStrength.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vantorell::testing {

double toneStrength(const std::vector<float>& samples, double frequency, int sampleRate) {
    if (samples.empty())
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return power / static_cast<double>(samples.size() * samples.size());
}

std::vector<double> windowLoudness(const std::vector<float>& samples, double window, int sampleRate) {
    const auto length = std::max<std::size_t>(1, std::size_t(window * sampleRate));
    std::vector<double> loudness;
    for (std::size_t start = 0; start + length <= samples.size(); start += length) {
        double sum = 0;
        for (std::size_t index = start; index < start + length; ++index)
            sum += double(samples[index]) * samples[index];
        loudness.push_back(std::sqrt(sum / double(length)));
    }
    return loudness;
}

std::vector<SilentRun> silentRuns(const std::vector<float>& samples, double from, double to, float floor,
                                  double shortest, int sampleRate) {
    std::vector<SilentRun> runs;
    const auto first = std::size_t(std::max(0.0, from) * sampleRate);
    const std::size_t last = std::min(samples.size(), std::size_t(std::max(0.0, to) * sampleRate));
    std::size_t quietSince = first;
    const auto close = [&](std::size_t end) {
        const double length = double(end - quietSince) / sampleRate;
        if (length >= shortest)
            runs.push_back({double(quietSince) / sampleRate, length});
    };
    for (std::size_t index = first; index < last; ++index) {
        if (std::fabs(samples[index]) >= floor) {
            close(index);
            quietSince = index + 1;
        }
    }
    close(last);
    return runs;
}

std::vector<float> playedSound(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-vn"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(-1))
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace vantorell::testing
