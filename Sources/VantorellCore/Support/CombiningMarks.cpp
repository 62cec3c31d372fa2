#include "VantorellCore/Support/CombiningMarks.h"

namespace vantorell {

namespace {

// What glues itself to the character before it without starting a character of its own.
bool extendsCharacter(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return codePoint == 0x200C || codePoint == 0x200D || (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF);
    }
}

} // namespace

QString withCombiningMarksCapped(const QString& text, qsizetype maxPerCharacter) {
    QString capped;
    bool cut = false;
    // Where the part of `text` that is still to be copied begins.
    qsizetype keptFrom = 0;
    qsizetype run = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t codePoint = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        run = extendsCharacter(codePoint) ? run + 1 : 0;
        if (run > maxPerCharacter) {
            if (!cut)
                capped.reserve(size);
            cut = true;
            capped.append(QStringView(text).mid(keptFrom, i - keptFrom));
            keptFrom = i + width;
        }
        i += width;
    }
    if (!cut)
        return text;
    capped.append(QStringView(text).mid(keptFrom));
    return capped;
}

} // namespace vantorell
