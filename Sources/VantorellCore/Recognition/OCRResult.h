#pragma once

#include <QString>

#include <cstdint>

namespace vantorell {

// Recognised text: the lines joined by "\n", exactly as recognised.
struct OCRResult {
    QString text;
    std::int64_t lineCount = 0;

    // True when nothing but white space and line breaks was recognised.
    bool isEmpty() const { return text.trimmed().isEmpty(); }
    bool operator==(const OCRResult&) const = default;
};

} // namespace vantorell
