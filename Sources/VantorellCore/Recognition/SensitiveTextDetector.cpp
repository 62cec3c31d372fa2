#include "VantorellCore/Recognition/SensitiveTextDetector.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace vantorell {

namespace {

struct Rule {
    SensitiveCategory category;
    QRegularExpression regex;
};

// The armour line that opens a private key. The recogniser may put a space beside the dashes, read
// them as long dashes, or lose them: in a monospace font they join into one stroke, which its page
// analysis can take for a rule and remove.
QString privateKeyHeaderPattern() {
    return QStringLiteral(R"((?:[\-–—]{3,} ?)?\bBEGIN(?: [A-Z0-9]+)* PRIVATE KEY\b(?: ?[\-–—]+)?)");
}

// Compiled before first use, so that threads sharing it only read it.
QRegularExpression compiled(const QString& pattern) {
    QRegularExpression regex(pattern);
    regex.optimize();
    return regex;
}

const QRegularExpression& privateKeyHeader() {
    static const QRegularExpression regex =
        compiled(QStringLiteral("^") + privateKeyHeaderPattern() + QStringLiteral("$"));
    return regex;
}

// The armour line that closes a private key, dashes or not: the recogniser may drop them, or read
// the END that they touch as a mark of its own ("1: PRIVATE KEY-----").
const QRegularExpression& privateKeyFooter() {
    static const QRegularExpression regex = compiled(
        QStringLiteral(R"(\bEND(?: [A-Z0-9]+)* PRIVATE KEY\b|^(?!.*\bBEGIN\b).*PRIVATE KEY ?[\-–—]{3,}$)"));
    return regex;
}

// What is left of an armour line read badly: a few of its words, or a run of its dashes.
const QRegularExpression& armourRemnant() {
    static const QRegularExpression regex =
        compiled(QStringLiteral(R"(\b(?:BEGIN|END|PRIVATE|KEY)\b|[\-–—_~=]{3,})"));
    return regex;
}

// Armour that names a public thing, and no private one; or an OpenSSH public-key line, whose
// base64 a terminal wraps into rows of one width.
const QRegularExpression& publicArmour() {
    static const QRegularExpression regex =
        compiled(QStringLiteral(R"(\b(?:PUBLIC|CERTIFICATE|SIGNATURE)\b)"));
    return regex;
}

const QRegularExpression& privateArmourWord() {
    static const QRegularExpression regex = compiled(QStringLiteral(R"(\b(?:PRIVATE|SECRET)\b)"));
    return regex;
}

const QRegularExpression& openSshPublicKey() {
    static const QRegularExpression regex = compiled(QStringLiteral(
        R"((?:^|\s)(?:ssh-(?:rsa|dss|ed25519)|ecdsa-sha2-nistp\d{3}|sk-(?:ssh-ed25519|ecdsa-sha2-nistp256)@openssh\.com) +AAA)"));
    return regex;
}

// Published prefixes of common credentials, each followed by the body its issuer documents. The
// text comes from the recogniser, which misreads some marks: where a prefix ends in an underscore
// or a dash after a distinctive word, a space or a dot is taken in its place (and a space after
// it, which the recogniser puts after an underscore read at the text's own size), and the body after
// such a prefix may hold a stray mark ("4eC39Hq/7dc"); "AIza" is often read with an l or a 1.
// A match runs on to the end of its word, so no misread tail of a key stays readable.
QString tokenFormsPattern() {
    const QStringList forms{
        QStringLiteral(R"(sk-(?:(?:proj|live|test)[\-. ]|ant-[a-z0-9\-]+)?[A-Za-z0-9_\-]{16,})"),
        QStringLiteral(R"([spr]k[_. ](?:live|test)[_. ] ?[A-Za-z0-9]\S{15,})"),
        QStringLiteral(R"(gh[pousr]_[A-Za-z0-9]{20,})"),
        QStringLiteral(R"(github_pat[_. ][A-Za-z0-9_]\S{21,})"),
        QStringLiteral(R"(A[Il1]za[A-Za-z0-9_\-]{25,})"),
        QStringLiteral(R"(AKIA[A-Z0-9]{16})"),
        QStringLiteral(R"(xox[baprs][\-. ][A-Za-z0-9]\S{15,})"),
        QStringLiteral(R"(sbp_[A-Za-z0-9]{20,})"),
        QStringLiteral(R"(whsec[_. ][A-Za-z0-9]\S{15,})"),
        QStringLiteral(R"(glpat[\-. ][A-Za-z0-9_\-]\S{19,})"),
        QStringLiteral(R"(eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{8,})"),
    };
    return QStringLiteral(R"(\b(?:)") + forms.join(QLatin1Char('|')) + QStringLiteral(R"()(?:\b\S*)|)") +
           privateKeyHeaderPattern();
}

std::vector<Rule> buildRules() {
    const std::pair<SensitiveCategory, QString> sources[] = {
        // The recogniser reads a dot inside a monospace address with a space after it ("maria. lopez@"):
        // the dot stands alone in its wide cell. Such a part belongs to the address.
        // In small print it reads the dots as commas: where the top-level domain follows a comma, the
        // commas of the address are its dots, and so is a comma before a space in front of it.
        {SensitiveCategory::email,
         QStringLiteral(
             R"((?:[A-Za-z0-9_%+\-][A-Za-z0-9._%+\-]*\. ){0,2}[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})"
             R"(|(?:[A-Za-z0-9_%+\-][A-Za-z0-9.,_%+\-]*[.,] ){0,2}[A-Za-z0-9.,_%+\-]*[A-Za-z0-9_%+\-])"
             R"(@[A-Za-z0-9\-]+(?:[.,][A-Za-z0-9\-]+)*,[A-Za-z]{2,}\b)")},
        {SensitiveCategory::apiKey, tokenFormsPattern()},
        {SensitiveCategory::apiKey,
         // The value may open with up to two short words whose underscore or dash was read as a
         // space or a dot ("sk live 4eC3..."), and runs on to the end of its word.
         QStringLiteral(R"((?i)\b(?:api[_\-\s.]?key|secret[_\-\s.]?key|access[_\-\s.]?token|)"
                        R"(auth[_\-\s.]?token|bearer)\s*[:=]\s*)"
                        R"((?:[A-Za-z]{2,6}[_\-. ] ?){0,2}[A-Za-z0-9_\-\.]{12,}\S*)")},
        {SensitiveCategory::currency,
         QStringLiteral(
             R"((?<!\w)(?:[+\-]\s*)?(?:\$\s?\d{1,3}(?:,\d{3})*(?:\.\d{1,2})?(?:\s?[KkMmBb])?)"
             R"(|\$\s?\d+(?:\.\d{1,2})?(?:\s?[KkMmBb])?|USD\s+\d{1,3}(?:,\d{3})*(?:\.\d{1,2})?)\b)")},
        {SensitiveCategory::phone,
         QStringLiteral(R"((?<!\d)(?:\+\d{1,3}[\s.\-]?)?(?:\(\d{3}\)|\d{3})[\s.\-]\d{3}[\s.\-]\d{4}(?!\d))")},
    };
    std::vector<Rule> rules;
    for (const auto& [category, pattern] : sources) {
        // Unicode semantics for \w, \d, \s and \b: recognised lines are not only ASCII.
        QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!regex.isValid()) {
            continue;
        }
        regex.optimize();
        rules.push_back({category, std::move(regex)});
    }
    return rules;
}

const std::vector<Rule>& rules() {
    static const std::vector<Rule> compiled = buildRules();
    return compiled;
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace

bool SensitiveTextDetector::opensPrivateKey(const SensitiveMatch& match) {
    return match.category == SensitiveCategory::apiKey &&
           privateKeyHeader().match(match.matchedText).hasMatch();
}

bool SensitiveTextDetector::closesPrivateKey(const QString& line) {
    return privateKeyFooter().match(line).hasMatch();
}

bool SensitiveTextDetector::isArmourRemnant(const QString& line) {
    return armourRemnant().match(line).hasMatch();
}

bool SensitiveTextDetector::closesArmour(const QString& line) {
    static const QRegularExpression end = compiled(QStringLiteral(R"(\bEND\b)"));
    return end.match(line).hasMatch();
}

bool SensitiveTextDetector::namesPublicThing(const QString& line) {
    return (publicArmour().match(line).hasMatch() && !privateArmourWord().match(line).hasMatch()) ||
           openSshPublicKey().match(line).hasMatch();
}

bool SensitiveTextDetector::isKeyFileWidth(qsizetype width) {
    return width >= 60 && width <= 72;
}

qsizetype SensitiveTextDetector::keyBodyWidth(const QString& line) {
    qsizetype characters = 0;
    qsizetype pieces = 0;
    qsizetype piece = 0;
    qsizetype longestPiece = 0;
    qsizetype strays = 0;
    qsizetype upperInside = 0;
    bool upper = false;
    bool lower = false;
    bool digit = false;
    for (const QChar c : line) {
        if (c.isSpace()) {
            piece = 0;
            continue;
        }
        pieces += piece == 0 ? 1 : 0;
        longestPiece = std::max(longestPiece, ++piece);
        ++characters;
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') {
            upper = true;
            upperInside += piece > 1 ? 1 : 0;
        } else if (u >= 'a' && u <= 'z') {
            lower = true;
        } else if (u >= '0' && u <= '9') {
            digit = true;
        } else if (u != '+' && u != '/' && u != '=') {
            ++strays;
        }
    }
    // Base64 mixes both cases and digits, capitals inside its runs as often as not; prose, even with
    // long compound words and numbers, has its capitals at the starts of words. The recogniser splits a long
    // run of them here and there (beside a j or an i, in a monospace font) and misreads a letter now and then
    // as a mark ("]" for a J), but a long piece stays; prose, paths and addresses are short words and marks.
    // A key's short last line may happen to hold no digit, and holds shorter pieces.
    constexpr qsizetype kFullLineFrom = 40;
    const bool shortLine = characters < kFullLineFrom;
    const bool body = characters >= 16 && upper && lower && (digit || shortLine) &&
                      strays * 20 <= characters && upperInside * 10 >= characters &&
                      longestPiece >= (shortLine ? 8 : 16) && pieces * 5 <= characters;
    return body ? characters : 0;
}

QList<SensitiveMatch> SensitiveTextDetector::findMatches(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    struct Candidate {
        SensitiveMatch match;
        qsizetype graphemes;
    };
    std::vector<Candidate> candidates;
    for (const Rule& rule : rules()) {
        auto iterator = rule.regex.globalMatch(text);
        while (iterator.hasNext()) {
            const QRegularExpressionMatch found = iterator.next();
            const qsizetype start = found.capturedStart();
            const qsizetype end = found.capturedEnd();
            if (start < 0 || end < start || end > text.size()) {
                continue;
            }
            const QString matched = found.captured();
            candidates.push_back({{rule.category, start, end, matched}, graphemeCount(matched)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.match.start != b.match.start) {
            return a.match.start < b.match.start;
        }
        return a.graphemes > b.graphemes;
    });
    QList<SensitiveMatch> kept;
    for (Candidate& candidate : candidates) {
        if (kept.isEmpty() || candidate.match.start >= kept.last().end) {
            kept.append(std::move(candidate.match));
        }
    }
    return kept;
}

} // namespace vantorell
