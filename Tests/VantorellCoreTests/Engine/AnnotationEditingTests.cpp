#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

namespace vantorell {
namespace {

using Item = AnnotationItem;

class EditingTest : public ::testing::Test {
protected:
    AnnotationEditorEngine engine{QSizeF(100, 100)};

    template <typename K> K kindOf(const std::optional<Item>& item) {
        EXPECT_TRUE(item.has_value());
        return item ? std::get<K>(item->kind) : K{};
    }

    // A refused addition leaves document, history and selection exactly as they were.
    template <typename Add> void expectRefused(Add&& add) {
        const QUuid marker = engine.addArrow({1, 1}, {2, 2}).id;
        const AnnotationDocumentSnapshot before = engine.current();
        const qsizetype depth = engine.undoStack().size();
        QSignalSpy selection(&engine, &AnnotationEditorEngine::selectedAnnotationIDChanged);
        EXPECT_FALSE(add().has_value());
        EXPECT_EQ(engine.current(), before);
        EXPECT_EQ(engine.undoStack().size(), depth);
        EXPECT_EQ(engine.selectedAnnotationID(), marker);
        EXPECT_EQ(selection.count(), 0);
    }
};

TEST_F(EditingTest, AdditionAppendsOneSelectedItemInOneUndoStep) {
    const Item arrow = engine.addArrow({5, 5}, {5, 5});
    EXPECT_EQ(arrow.kind, Item::Kind(Item::Arrow{{5, 5}, {5, 5}}));
    EXPECT_EQ(arrow.color, ColorRGBA::vantCrimson());
    EXPECT_EQ(arrow.strokeWidth, 4);
    EXPECT_EQ(engine.selectedAnnotationID(), arrow.id);

    const auto box = engine.addRectangle({0, 0, 10, 10}, ColorRGBA::emerald(), 7);
    ASSERT_TRUE(box);
    EXPECT_NE(box->id, arrow.id);
    EXPECT_EQ(box->color, ColorRGBA::emerald());
    EXPECT_EQ(box->strokeWidth, 7);
    EXPECT_EQ(engine.annotations(), (QList<Item>{arrow, *box}));
    EXPECT_EQ(engine.selectedAnnotationID(), box->id);

    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.annotations(), QList<Item>{arrow});
}

TEST_F(EditingTest, RectanglesAreStandardizedNotClamped) {
    EXPECT_EQ(kindOf<Item::Rectangle>(engine.addRectangle({50, 40, -20, -10})).rect,
              ImageRect(30, 30, 20, 10));
    EXPECT_EQ(kindOf<Item::Rectangle>(engine.addRectangle({0, 0, 0.51, 1})).rect, ImageRect(0, 0, 0.51, 1));
    EXPECT_EQ(kindOf<Item::Rectangle>(engine.addRectangle({90, 90, 50, 50})).rect, ImageRect(90, 90, 50, 50));
    expectRefused([&] { return engine.addRectangle({10, 10, 0.5, 30}); });
    expectRefused([&] { return engine.addRoundedBox({10, 10, 30, -0.4}, 4); });

    struct Case {
        ImageRect rect;
        double requested;
        double stored;
    };
    const Case cases[] = {{{0, 0, 20, 10}, 14, 5}, {{0, 0, 20, 10}, -3, 0}, {{0, 0, 40, 40}, 14, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(kindOf<Item::RoundedBox>(engine.addRoundedBox(c.rect, c.requested)).cornerRadius, c.stored);
    }
}

TEST_F(EditingTest, DefaultsComeFromTheStrokeWidthAtCallTime) {
    struct Case {
        double strokeWidth;
        double badgeRadius;
        double fontSize;
        double highlighterWidth;
    };
    const Case cases[] = {{4, 18.8, 22, 14}, {2, 16, 18, 14}, {6, 23.2, 27, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokeWidth);
        engine.setStrokeWidth(c.strokeWidth);
        const Item badge = engine.addStepBadge({10, 10}, std::nullopt, std::nullopt);
        EXPECT_DOUBLE_EQ(std::get<Item::StepBadge>(badge.kind).radius, c.badgeRadius);
        EXPECT_EQ(badge.strokeWidth, c.strokeWidth);
        EXPECT_DOUBLE_EQ(kindOf<Item::TextLabel>(engine.addTextLabel({0, 0}, "hi")).fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(engine.addHighlighter({{0, 0}, {5, 5}})->strokeWidth, c.highlighterWidth);
    }
    // Badges and labels always take the engine's width, even with other values given.
    engine.setStrokeWidth(3);
    EXPECT_EQ(engine.addStepBadge({1, 1}, ColorRGBA::emerald(), 40).strokeWidth, 3);
    EXPECT_EQ(engine.addTextLabel({1, 1}, "x", 50, false, ColorRGBA::emerald())->strokeWidth, 3);

    // Changing a default later leaves earlier annotations alone.
    const Item before = engine.addArrow({0, 0}, {9, 9});
    engine.setSelectedColor(ColorRGBA::charcoal());
    EXPECT_EQ(engine.annotations().last(), before);
}

TEST_F(EditingTest, StepBadgesCountUpAndTheCounterTravelsWithTheHistory) {
    QList<QUuid> ids;
    for (int expected = 1; expected <= 3; ++expected) {
        const Item badge = engine.addStepBadge({double(expected * 20), 20});
        EXPECT_EQ(std::get<Item::StepBadge>(badge.kind).number, expected);
        ids.append(badge.id);
    }
    EXPECT_EQ(engine.nextStepNumber(), 4);
    engine.deleteAnnotation(ids[1]);
    EXPECT_EQ(engine.nextStepNumber(), 4);
    ASSERT_TRUE(engine.undo());
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.nextStepNumber(), 3);

    // At the largest number the counter stays put instead of overflowing.
    AnnotationDocumentSnapshot atLimit;
    atLimit.nextStepNumber = std::numeric_limits<int>::max();
    AnnotationEditorEngine limited(QSizeF(10, 10), atLimit);
    EXPECT_EQ(std::get<Item::StepBadge>(limited.addStepBadge({1, 1}).kind).number,
              std::numeric_limits<int>::max());
    EXPECT_EQ(limited.nextStepNumber(), std::numeric_limits<int>::max());
}

TEST_F(EditingTest, StrokesNeedTwoPointsAndHighlightsAreTranslucent) {
    const QList<ImagePoint> line{{0, 0}, {200, -40}, {3, 3}};
    EXPECT_EQ(kindOf<Item::FreehandPen>(engine.addFreehandPen(line)).points, line);
    expectRefused([&] { return engine.addFreehandPen({{1, 1}}); });
    expectRefused([&] { return engine.addHighlighter({{1, 1}}); });
    expectRefused([&] { return engine.addHighlighter({}); });

    ColorRGBA loud = ColorRGBA::emerald();
    loud.red = 3;
    loud.blue = -1;
    const auto highlight = engine.addHighlighter(line, loud);
    ASSERT_TRUE(highlight);
    EXPECT_EQ(highlight->color, ColorRGBA(1, loud.green, 0, 0.36));
    EXPECT_EQ(engine.addHighlighter(line)->color, ColorRGBA(217 / 255.0, 56 / 255.0, 41 / 255.0, 0.36));
}

TEST_F(EditingTest, TextIsTrimmedAndBlankTextRefused) {
    struct Case {
        QString given;
        QString stored;
    };
    const Case cases[] = {
        {"  hello\n", "hello"},
        {QString::fromUtf8("\t\xC2\x85\xE2\x80\xA8 two\n lines \xE2\x80\xA9\r"), "two\n lines"},
        {QString::fromUtf8("\xC2\xA0x\xE3\x80\x80"), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(kindOf<Item::TextLabel>(engine.addTextLabel({1, 2}, c.given)).text, c.stored);
    }
    expectRefused([&] { return engine.addTextLabel({1, 1}, "   "); });
    expectRefused([&] { return engine.addTextLabel({1, 1}, QString::fromUtf8(" \n\xE2\x80\xA8\t")); });
    // A zero-width space is not white space: kept.
    EXPECT_TRUE(engine.addTextLabel({1, 1}, QString::fromUtf8("\xE2\x80\x8B")).has_value());

    engine.setTextHasPillBackground(false);
    EXPECT_FALSE(kindOf<Item::TextLabel>(engine.addTextLabel({1, 1}, "a")).hasPillBackground);
    EXPECT_TRUE(
        kindOf<Item::TextLabel>(engine.addTextLabel({1, 1}, "a", std::nullopt, true)).hasPillBackground);
}

TEST_F(EditingTest, RedactionsAreClampedWithStyleDefaults) {
    engine.setSelectedColor(ColorRGBA::emerald());
    engine.setStrokeWidth(9);
    const auto pixelated = engine.addRedaction({-20, 10, 40, 20}, RedactionStyle::pixelate);
    ASSERT_TRUE(pixelated);
    EXPECT_EQ(std::get<Item::Redaction>(pixelated->kind),
              (Item::Redaction{{0, 10, 20, 20}, RedactionStyle::pixelate, 14}));
    EXPECT_EQ(pixelated->color, ColorRGBA::charcoal());
    EXPECT_EQ(pixelated->strokeWidth, 1);
    EXPECT_EQ(kindOf<Item::Redaction>(engine.addRedaction({1, 1, 5, 5}, RedactionStyle::blur)).intensity, 16);
    EXPECT_EQ(kindOf<Item::Redaction>(engine.addRedaction({1, 1, 5, 5}, RedactionStyle::blur, 3)).intensity,
              3);
    expectRefused([&] { return engine.addRedaction({150, 10, 20, 20}, RedactionStyle::pixelate); });
    expectRefused([&] { return engine.addRedaction({99.6, 10, 20, 20}, RedactionStyle::blur); });
}

TEST_F(EditingTest, BatchRedactionIsOneUndoStep) {
    engine.addArrow({0, 0}, {1, 1});
    const AnnotationDocumentSnapshot before = engine.current();
    const QList<Item> added = engine.addRedactions({{10, 10, 20, 20}, {200, 200, 10, 10}, {90, 90, 30, 30}},
                                                   RedactionStyle::pixelate);
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(std::get<Item::Redaction>(added[1].kind).rect, ImageRect(90, 90, 10, 10));
    EXPECT_EQ(engine.annotations().mid(1), added);
    EXPECT_EQ(engine.selectedAnnotationID(), added[1].id);
    EXPECT_EQ(engine.undoStack().size(), 2);
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.current(), before);

    const qsizetype depth = engine.undoStack().size();
    const std::optional<QUuid> selection = engine.selectedAnnotationID();
    EXPECT_TRUE(engine.addRedactions({{-50, 0, 10, 10}, {0, 0, 0.4, 30}}, RedactionStyle::blur).isEmpty());
    EXPECT_TRUE(engine.addRedactions({}, RedactionStyle::blur).isEmpty());
    EXPECT_EQ(engine.undoStack().size(), depth);
    EXPECT_EQ(engine.selectedAnnotationID(), selection);
}

TEST_F(EditingTest, SpotlightsAreClampedWithBoundedDimAndRadius) {
    const auto light = engine.addSpotlight({-10, 60, 20, 50}, 12, 0.9);
    ASSERT_TRUE(light);
    EXPECT_EQ(std::get<Item::Spotlight>(light->kind), (Item::Spotlight{{0, 60, 10, 40}, 5, 0.88}));
    EXPECT_EQ(light->color, ColorRGBA::tessoralGold());
    EXPECT_EQ(light->strokeWidth, 2);
    EXPECT_EQ(kindOf<Item::Spotlight>(engine.addSpotlight({0, 0, 30, 30}, -2, 0.1)),
              (Item::Spotlight{{0, 0, 30, 30}, 0, 0.15}));
    EXPECT_TRUE(engine.addSpotlight({94, 0, 30, 30}, 0, 0.5).has_value());
    expectRefused([&] { return engine.addSpotlight({94.1, 0, 30, 30}, 0, 0.5); });
    expectRefused([&] { return engine.addSpotlight({0, 0, 30, 5.9}, 0, 0.5); });
}

TEST_F(EditingTest, RulersNeedThreePixels) {
    const auto ruler = engine.addRuler({0, 0}, {3, 0});
    ASSERT_TRUE(ruler);
    EXPECT_EQ(ruler->color, ColorRGBA::tessoralGold());
    EXPECT_EQ(ruler->strokeWidth, 2);
    EXPECT_TRUE(engine.addRuler({0, 0}, {-1.8, 2.4}).has_value());
    expectRefused([&] { return engine.addRuler({0, 0}, {2.99, 0}); });
    expectRefused([&] { return engine.addRuler({5, 5}, {5, 5}); });
}

TEST_F(EditingTest, MovesIgnoreTinyOffsetsAndKeepTheSelection) {
    const QUuid box = engine.addRectangle({10, 10, 20, 20})->id;
    const QUuid other = engine.addArrow({0, 0}, {5, 5}).id;
    engine.setSelectedAnnotationID(other);
    const qsizetype depth = engine.undoStack().size();

    engine.moveAnnotation(box, 0.1, -0.1);
    engine.moveAnnotation(QUuid::createUuid(), 10, 10);
    EXPECT_EQ(engine.undoStack().size(), depth);

    engine.moveAnnotation(box, 0.11, 0);
    EXPECT_EQ(engine.undoStack().size(), depth + 1);
    EXPECT_EQ(std::get<Item::Rectangle>(engine.annotations().front().kind).rect,
              ImageRect(10.11, 10, 20, 20));
    EXPECT_EQ(engine.annotations().front().id, box);
    EXPECT_EQ(engine.selectedAnnotationID(), other);
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(std::get<Item::Rectangle>(engine.annotations().front().kind).rect, ImageRect(10, 10, 20, 20));

    // A redaction pinned to the edge does not move further: nothing is recorded.
    const QUuid pinned = engine.addRedaction({90, 10, 10, 10}, RedactionStyle::blur)->id;
    engine.moveAnnotation(pinned, 50, 0);
    const qsizetype afterFirstPush = engine.undoStack().size();
    engine.moveAnnotation(pinned, 50, 0);
    EXPECT_EQ(engine.undoStack().size(), afterFirstPush);
}

TEST_F(EditingTest, RetextingReplacesTheTextOrDeletesTheLabel) {
    const Item label = *engine.addTextLabel({5, 6}, "first", 30, false, ColorRGBA::emerald());
    const Item arrow = engine.addArrow({0, 0}, {9, 9});

    engine.updateTextLabel(label.id, "  second\n", std::nullopt);
    const Item& updated = engine.annotations().front();
    EXPECT_EQ(updated.id, label.id);
    EXPECT_EQ(updated.color, label.color);
    EXPECT_EQ(updated.kind, Item::Kind(Item::TextLabel{{5, 6}, "second", 30, false}));
    engine.updateTextLabel(label.id, "second", true);
    EXPECT_TRUE(std::get<Item::TextLabel>(engine.annotations().front().kind).hasPillBackground);

    const qsizetype depth = engine.undoStack().size();
    engine.updateTextLabel(label.id, "second", std::nullopt);
    engine.updateTextLabel(arrow.id, "text", true);
    engine.updateTextLabel(QUuid::createUuid(), "text", true);
    EXPECT_EQ(engine.undoStack().size(), depth);
    EXPECT_EQ(engine.annotations().last(), arrow);

    engine.setSelectedAnnotationID(label.id);
    engine.updateTextLabel(label.id, " \n ", false);
    EXPECT_EQ(engine.annotations(), QList<Item>{arrow});
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
}

} // namespace
} // namespace vantorell
