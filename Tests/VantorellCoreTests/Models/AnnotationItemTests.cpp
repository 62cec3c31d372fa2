#include "VantorellCore/Models/AnnotationItem.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using Item = AnnotationItem;

Item make(Item::Kind kind, double strokeWidth = 4) {
    return Item{QUuid::createUuid(), std::move(kind), ColorRGBA::vantCrimson(), strokeWidth};
}

void expectRectNear(const ImageRect& actual, const ImageRect& expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

TEST(AnnotationItemTest, BoundingRectOfEveryKind) {
    struct Case {
        const char* name;
        Item::Kind kind;
        double strokeWidth;
        ImageRect expected;
    };
    const Case cases[] = {
        {"arrow, minimum pad", Item::Arrow{{100, 100}, {40, 160}}, 4, {24, 84, 92, 92}},
        {"arrow, pad from width", Item::Arrow{{100, 100}, {40, 160}}, 6, {19, 79, 102, 102}},
        {"rectangle grows by the width", Item::Rectangle{{10, 10, 50, 20}}, 3, {7, 7, 56, 26}},
        {"rounded box grows by the width", Item::RoundedBox{{10, 10, 50, 20}, 30}, 2, {8, 8, 54, 24}},
        {"badge ignores the width", Item::StepBadge{{50, 50}, 3, 18}, 40, {32, 32, 36, 36}},
        {"pen, minimum pad", Item::FreehandPen{{{10, 10}, {30, 50}}}, 2, {2, 2, 36, 56}},
        {"pen, no points", Item::FreehandPen{}, 2, {0, 0, 0, 0}},
        {"highlighter, pad from width",
         Item::Highlighter{{{30, 50}, {10, 10}, {20, 60}}},
         10,
         {-10, -10, 60, 90}},
        {"redaction exact", Item::Redaction{{1, 2, 3, 4}, RedactionStyle::blur, 12}, 9, {1, 2, 3, 4}},
        {"spotlight exact", Item::Spotlight{{1, 2, -3, 4}, 5, 0.5}, 9, {1, 2, -3, 4}},
        {"ruler ignores the width", Item::Ruler{{0, 0}, {0, 0}}, 50, {-16, -16, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make(c.kind, c.strokeWidth).boundingRect(), c.expected);
    }
}

TEST(AnnotationItemTest, TextLabelBoxCountsLinesAndUserPerceivedCharacters) {
    struct Case {
        QString text;
        bool pill;
        ImageRect expected;
    };
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91"
                          "\xA7"); // one emoji sequence
    const Case cases[] = {
        {"ab\n\nabc", false, {5, 5, 45.2, 87}},
        {"ab\n\nabc", true, {5, 5, 61.2, 95}},
        {"", false, {5, 5, 20.4, 33}},
        {"abc\n", false, {5, 5, 3 * 20 * 0.62 + 8, 2 * 20 * 1.35 + 6}},
        {"ab\r\ncd", false, {5, 5, 5 * 20 * 0.62 + 8, 20 * 1.35 + 6}},
        {"ab\rcd", false, {5, 5, 5 * 20 * 0.62 + 8, 20 * 1.35 + 6}},
        {QString::fromUtf8("ab\xE2\x80\xA8"
                           "cd"),
         false,
         {5, 5, 5 * 20 * 0.62 + 8, 20 * 1.35 + 6}},
        {QString::fromUtf8("e\xCC\x81") + family, false, {5, 5, 2 * 20 * 0.62 + 8, 20 * 1.35 + 6}},
        {"\n\n", false, {5, 5, 20 * 0.62 + 8, 3 * 20 * 1.35 + 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text.toStdString() << (c.pill ? " (pill)" : ""));
        expectRectNear(make(Item::TextLabel{{5, 5}, c.text, 20, c.pill}).boundingRect(), c.expected);
    }
}

TEST(AnnotationItemTest, HitTestIsHalfOpenAndGrowsByTolerance) {
    const Item redaction = make(Item::Redaction{{10, 10, 20, 20}, RedactionStyle::pixelate, 10});
    struct Case {
        ImagePoint point;
        double tolerance;
        bool hit;
    };
    const Case cases[] = {
        {{10, 10}, 0, true},    {{29.999, 29.999}, 0, true}, {{30, 20}, 0, false},  {{20, 30}, 0, false},
        {{9.99, 20}, 0, false}, {{0, 0}, 10, true},          {{40, 20}, 10, false}, {{39.9, 39.9}, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y << " tolerance " << c.tolerance);
        EXPECT_EQ(redaction.hitTest(c.point, c.tolerance), c.hit);
    }
    // A stored negative size is still a box.
    const Item flipped = make(Item::Spotlight{{30, 30, -20, -20}, 0, 0.5});
    EXPECT_TRUE(flipped.hitTest({10, 10}, 0));
    EXPECT_FALSE(flipped.hitTest({30, 30}, 0));
}

TEST(AnnotationItemTest, TranslationKeepsIdentityAndCutsOnlyRedactionsAndSpotlights) {
    const QSizeF image(100, 100);
    const Item redaction = make(Item::Redaction{{80, 10, 20, 20}, RedactionStyle::blur, 7}, 3);
    const Item movedOut = redaction.translated(30, 0, image);
    EXPECT_EQ(movedOut.id, redaction.id);
    EXPECT_EQ(movedOut.color, redaction.color);
    EXPECT_EQ(movedOut.strokeWidth, 3);
    const auto& cut = std::get<Item::Redaction>(movedOut.kind);
    EXPECT_EQ(cut.rect, ImageRect(100, 10, 0, 20));
    EXPECT_EQ(cut.style, RedactionStyle::blur);
    EXPECT_EQ(cut.intensity, 7);
    EXPECT_EQ(std::get<Item::Redaction>(movedOut.translated(-30, 0, image).kind).rect,
              ImageRect(70, 10, 0, 20));

    const Item spotlight = make(Item::Spotlight{{-10, 90, 30, 30}, 12, 0.6});
    const Item::Spotlight lit = std::get<Item::Spotlight>(spotlight.translated(0, 5, image).kind);
    EXPECT_EQ(lit, (Item::Spotlight{{0, 95, 20, 5}, 12, 0.6}));

    struct Case {
        const char* name;
        Item::Kind before;
        Item::Kind after;
    };
    const Case cases[] = {
        {"rectangle leaves the image", Item::Rectangle{{80, 10, 20, 20}}, Item::Rectangle{{110, 10, 20, 20}}},
        {"rounded box", Item::RoundedBox{{80, 10, 20, 20}, 4}, Item::RoundedBox{{110, 10, 20, 20}, 4}},
        {"arrow", Item::Arrow{{0, 0}, {5, 5}}, Item::Arrow{{30, 0}, {35, 5}}},
        {"ruler", Item::Ruler{{0, 0}, {5, 5}}, Item::Ruler{{30, 0}, {35, 5}}},
        {"badge", Item::StepBadge{{1, 1}, 4, 18}, Item::StepBadge{{31, 1}, 4, 18}},
        {"pen", Item::FreehandPen{{{1, 1}, {2, 3}}}, Item::FreehandPen{{{31, 1}, {32, 3}}}},
        {"empty highlighter", Item::Highlighter{}, Item::Highlighter{}},
        {"text", Item::TextLabel{{90, 90}, "hi", 18, true}, Item::TextLabel{{120, 90}, "hi", 18, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make(c.before).translated(30, 0, image).kind, c.after);
    }
}

TEST(AnnotationItemTest, EqualityComparesEveryFieldAndCanonicalText) {
    const QUuid id = QUuid::createUuid();
    const Item base{id, Item::TextLabel{{1, 2}, QString::fromUtf8("caf\xC3\xA9"), 18, false},
                    ColorRGBA::emerald(), 4};

    Item decomposed = base;
    std::get<Item::TextLabel>(decomposed.kind).text = QString::fromUtf8("cafe\xCC\x81");
    EXPECT_EQ(decomposed, base);

    Item otherText = base;
    std::get<Item::TextLabel>(otherText.kind).text = "cafe";
    EXPECT_NE(otherText, base);

    Item otherId = base;
    otherId.id = QUuid::createUuid();
    EXPECT_NE(otherId, base);

    Item otherWidth = base;
    otherWidth.strokeWidth = 4.0000001;
    EXPECT_NE(otherWidth, base);

    // Same payload shape, different case.
    EXPECT_NE((Item{id, Item::Arrow{{0, 0}, {1, 1}}, ColorRGBA::emerald(), 4}),
              (Item{id, Item::Ruler{{0, 0}, {1, 1}}, ColorRGBA::emerald(), 4}));
    // Point order matters.
    EXPECT_NE((Item{id, Item::FreehandPen{{{0, 0}, {1, 1}}}, ColorRGBA::emerald(), 4}),
              (Item{id, Item::FreehandPen{{{1, 1}, {0, 0}}}, ColorRGBA::emerald(), 4}));
}

} // namespace
} // namespace vantorell
