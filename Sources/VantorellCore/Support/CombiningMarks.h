#pragma once

#include <QString>

namespace vantorell {

// The most combining marks one character keeps where text from outside is shown. Real scripts
// stack a handful at most; a character carrying many thousands is laid out as one cluster, which
// holds the window for seconds.
inline constexpr qsizetype maxShownCombiningMarks = 32;

// `text` with every run of combining marks (and the joiners and emoji modifiers that extend a
// character the same way) cut to its first `maxPerCharacter`. Base characters, Hangul jamo and
// the marks of ordinary Indic and accented text are kept as they are; a pair of surrogates is
// never split. Text without an overlong run comes back shared, not copied.
QString withCombiningMarksCapped(const QString& text, qsizetype maxPerCharacter = maxShownCombiningMarks);

} // namespace vantorell
