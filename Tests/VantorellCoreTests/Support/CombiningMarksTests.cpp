#include "VantorellCore/Support/CombiningMarks.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

QString marks(char16_t mark, qsizetype count) {
    return QString(count, QChar(mark));
}

QString fromUcs4(char32_t codePoint, qsizetype count = 1) {
    return QString::fromUcs4(&codePoint, 1).repeated(count);
}

TEST(CombiningMarksTest, RunsOverTheLimitAreCutAndEverythingElseIsKept) {
    const QString acute = QString(QChar(0x0301));
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
                          "\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
    // U+1D165 (musical combining stem), a spacing mark outside the basic plane.
    const QString stem = fromUcs4(0x1D165);
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        {"plain text", QStringLiteral("A red square."), QStringLiteral("A red square.")},
        {"ordinary accents",
         QStringLiteral("cafe") + acute + QStringLiteral(" e\u0308\u0301 Vie\u0323\u0302t"),
         QStringLiteral("cafe") + acute + QStringLiteral(" e\u0308\u0301 Vie\u0323\u0302t")},
        {"Hangul syllables and conjoining jamo", QStringLiteral("한국어 \u1112\u1161\u11AB"),
         QStringLiteral("한국어 \u1112\u1161\u11AB")},
        {"Devanagari conjuncts", QStringLiteral("क्षत्रिय स्त्री"), QStringLiteral("क्षत्रिय स्त्री")},
        {"Tamil and Thai", QStringLiteral("ஸ்ரீ கௌ น้ำ"), QStringLiteral("ஸ்ரீ கௌ น้ำ")},
        {"emoji with joiners and skin tones", family + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
         family + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
        {"exactly 32 marks", QStringLiteral("a") + marks(0x0301, 32) + QStringLiteral("b"),
         QStringLiteral("a") + marks(0x0301, 32) + QStringLiteral("b")},
        {"33 marks", QStringLiteral("a") + marks(0x0301, 33) + QStringLiteral("b"),
         QStringLiteral("a") + marks(0x0301, 32) + QStringLiteral("b")},
        {"one letter and 190,000 marks", QStringLiteral("Z") + marks(0x0336, 190'000),
         QStringLiteral("Z") + marks(0x0336, 32)},
        {"every character capped on its own",
         (QStringLiteral("x") + marks(0x0300, 40)).repeated(3) + QStringLiteral("y") + marks(0x0300, 5),
         (QStringLiteral("x") + marks(0x0300, 32)).repeated(3) + QStringLiteral("y") + marks(0x0300, 5)},
        {"marks with no character before them", marks(0x0308, 50) + QStringLiteral("ok"),
         marks(0x0308, 32) + QStringLiteral("ok")},
        {"joiners between the marks count", QStringLiteral("a") + (acute + QChar(0x200D)).repeated(40),
         QStringLiteral("a") + (acute + QChar(0x200D)).repeated(16)},
        {"marks outside the basic plane are whole pairs",
         QStringLiteral("n") + stem.repeated(40) + QStringLiteral("!"),
         QStringLiteral("n") + stem.repeated(32) + QStringLiteral("!")},
        {"a lone surrogate stays", QStringLiteral("a") + QChar(0xD83D) + marks(0x0301, 40),
         QStringLiteral("a") + QChar(0xD83D) + marks(0x0301, 32)},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = withCombiningMarksCapped(c.text);
        EXPECT_EQ(shown.size(), c.shown.size());
        EXPECT_TRUE(shown == c.shown) << shown.left(80).toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i).isLowSurrogate()) {
                EXPECT_TRUE(i > 0 && shown.at(i - 1).isHighSurrogate()) << "at " << i;
            }
        }
    }
}

TEST(CombiningMarksTest, TextWithinTheLimitIsHandedBackUncopied) {
    const QString text = QStringLiteral("e\u0301").repeated(1000);
    EXPECT_TRUE(withCombiningMarksCapped(text).isSharedWith(text));
    EXPECT_EQ(withCombiningMarksCapped(QStringLiteral("a") + marks(0x0301, 10), 4),
              QStringLiteral("a") + marks(0x0301, 4));
}

} // namespace
} // namespace vantorell
