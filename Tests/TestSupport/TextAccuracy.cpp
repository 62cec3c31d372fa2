#include "TextAccuracy.h"

#include <algorithm>
#include <vector>

namespace vantorell::testing {

double characterAccuracy(const QString& expected, const QString& actual) {
    std::vector<qsizetype> previous(size_t(actual.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= actual.size(); ++j) {
            const qsizetype substitution =
                previous[size_t(j - 1)] + (expected[i - 1] == actual[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return 1.0 - double(previous.back()) / double(std::max<qsizetype>(expected.size(), 1));
}

} // namespace vantorell::testing
