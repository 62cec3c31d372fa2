#pragma once

#include "VantorellCore/Recognition/SensitiveCategory.h"

#include <QList>
#include <QString>

namespace vantorell {

// One piece of sensitive text in a line. `start` and `end` are UTF-16 positions of the searched
// string, end exclusive.
struct SensitiveMatch {
    SensitiveCategory category = SensitiveCategory::email;
    qsizetype start = 0;
    qsizetype end = 0;
    QString matchedText;

    qsizetype length() const { return end - start; }
    bool operator==(const SensitiveMatch&) const = default;
};

// Finds e-mail addresses, known credential forms, labelled secrets, dollar amounts and phone
// numbers in one line of text. Safe to call from any thread: the rules are compiled once and
// only read afterwards.
namespace SensitiveTextDetector {

// Matches in ascending order of start, never overlapping. Where matches overlap, the one that
// starts first wins, then the longer one, then the one from the earlier rule.
QList<SensitiveMatch> findMatches(const QString& text);

// A private key is more than its first line: the match of its BEGIN armour stands for every line
// below it down to the END armour, which closesPrivateKey recognises.
bool opensPrivateKey(const SensitiveMatch& match);
bool closesPrivateKey(const QString& line);
// Whether `line` holds what a badly read armour line keeps: one of its words or a run of dashes.
bool isArmourRemnant(const QString& line);
// Whether `line`, read as armour, is an END line.
bool closesArmour(const QString& line);
// Whether `line` says that the base64 beside it is no secret: armour naming a public key, a
// certificate or a signature (and no private key), or an OpenSSH public-key line.
bool namesPublicThing(const QString& line);
// The number of characters of `line`, spaces left out, when it reads as one line of a key's base64
// body; 0 when it does not. A key's lines share one width, save its last.
qsizetype keyBodyWidth(const QString& line);
// Whether base64 lines `width` characters wide have the width a key file gives its body: 64 (PEM)
// or 70 (OpenSSH), give or take what the recogniser adds or drops. Mail attachments and the base64
// tool wrap at 76.
bool isKeyFileWidth(qsizetype width);

} // namespace SensitiveTextDetector

} // namespace vantorell
