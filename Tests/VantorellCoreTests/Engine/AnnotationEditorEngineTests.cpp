#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vantorell {
namespace {

using Item = AnnotationItem;

class EngineTest : public ::testing::Test {
protected:
    AnnotationEditorEngine engine{QSizeF(100, 100)};

    // A commit that always changes the document: a new arrow each time.
    QUuid addSomething(double offset = 0) { return engine.addArrow({offset, 0}, {offset + 10, 10}).id; }
};

TEST_F(EngineTest, ConstructionRaisesFloorsAndSetsToolbarDefaults) {
    const AnnotationEditorEngine small(QSizeF(0, -5), AnnotationDocumentSnapshot(), 3);
    EXPECT_EQ(small.imageSize(), QSizeF(1, 1));
    EXPECT_EQ(small.maxHistoryDepth(), 10);
    EXPECT_EQ(AnnotationEditorEngine(QSizeF(640, 480), AnnotationDocumentSnapshot(), 25).maxHistoryDepth(),
              25);

    EXPECT_EQ(engine.selectedTool(), AnnotationTool::arrow);
    EXPECT_EQ(engine.selectedColor(), ColorRGBA::vantCrimson());
    EXPECT_EQ(engine.strokeWidth(), 4.0);
    EXPECT_TRUE(engine.textHasPillBackground());
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
    EXPECT_FALSE(engine.canUndo());
    EXPECT_FALSE(engine.canRedo());

    // The given snapshot is taken as it is, unnormalised values included.
    AnnotationDocumentSnapshot odd;
    odd.nextStepNumber = -4;
    EXPECT_EQ(AnnotationEditorEngine(QSizeF(10, 10), odd).nextStepNumber(), -4);
}

TEST_F(EngineTest, PropertiesAnnounceEveryAssignmentAndStayOutOfHistory) {
    QSignalSpy width(&engine, &AnnotationEditorEngine::strokeWidthChanged);
    QSignalSpy color(&engine, &AnnotationEditorEngine::selectedColorChanged);
    QSignalSpy selection(&engine, &AnnotationEditorEngine::selectedAnnotationIDChanged);
    QSignalSpy tool(&engine, &AnnotationEditorEngine::selectedToolChanged);
    QSignalSpy pill(&engine, &AnnotationEditorEngine::textHasPillBackgroundChanged);
    engine.setStrokeWidth(4);
    engine.setStrokeWidth(-3);
    engine.setSelectedColor(engine.selectedColor());
    engine.setSelectedAnnotationID(std::nullopt);
    engine.setSelectedTool(AnnotationTool::arrow);
    engine.setTextHasPillBackground(true);
    EXPECT_EQ(width.count(), 2);
    EXPECT_EQ(engine.strokeWidth(), -3);
    EXPECT_EQ(color.count(), 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(tool.count(), 1);
    EXPECT_EQ(pill.count(), 1);
    EXPECT_FALSE(engine.canUndo());
}

TEST_F(EngineTest, HistoryKeepsOnlyTheNewestStatesUpToTheDepth) {
    AnnotationEditorEngine bounded(QSizeF(100, 100), AnnotationDocumentSnapshot(), 10);
    QList<AnnotationDocumentSnapshot> states{bounded.current()};
    for (int i = 0; i < 11; ++i) {
        bounded.addArrow({double(i), 0}, {50, 50});
        states.append(bounded.current());
    }
    EXPECT_EQ(bounded.undoStack().size(), 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(bounded.undo());
    EXPECT_EQ(bounded.current(), states[1]);
    EXPECT_FALSE(bounded.undo());
    EXPECT_EQ(bounded.redoStack().size(), 10);

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(bounded.redo());
    EXPECT_EQ(bounded.current(), states[11]);
    EXPECT_FALSE(bounded.redo());
    EXPECT_EQ(bounded.undoStack().size(), 10);
}

TEST_F(EngineTest, ChangingCommitClearsRedoButNoOpCommitsRecordAndAnnounceNothing) {
    addSomething();
    addSomething(20);
    ASSERT_TRUE(engine.undo());
    ASSERT_TRUE(engine.canRedo());

    QSignalSpy current(&engine, &AnnotationEditorEngine::currentChanged);
    QSignalSpy undoSpy(&engine, &AnnotationEditorEngine::undoStackChanged);
    QSignalSpy redoSpy(&engine, &AnnotationEditorEngine::redoStackChanged);
    engine.updateBeautifier(engine.beautifier());
    engine.setCropRect(std::nullopt);
    engine.moveAnnotation(QUuid::createUuid(), 5, 5);
    engine.deleteAnnotation(QUuid::createUuid());
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(undoSpy.count(), 0);
    EXPECT_EQ(redoSpy.count(), 0);
    EXPECT_EQ(engine.undoStack().size(), 1);
    EXPECT_EQ(engine.redoStack().size(), 1);

    addSomething(40);
    EXPECT_EQ(current.count(), 1);
    EXPECT_FALSE(engine.canRedo());
    EXPECT_EQ(engine.undoStack().size(), 2);
}

TEST_F(EngineTest, BackdropPresetEnablesAndKeepsTheSizes) {
    BeautifierConfig custom = BeautifierConfig::disabled();
    custom.padding = 12;
    custom.shadowOpacity = 0.5;
    engine.updateBeautifier(custom);
    engine.applyBeautifierPreset(BeautifierPreset::cleanSlate);
    EXPECT_EQ(engine.undoStack().size(), 2);
    BeautifierConfig expected = custom;
    expected.isEnabled = true;
    expected.preset = BeautifierPreset::cleanSlate;
    EXPECT_EQ(engine.beautifier(), expected);

    engine.applyBeautifierPreset(BeautifierPreset::cleanSlate);
    EXPECT_EQ(engine.undoStack().size(), 2);

    // Not clamped by the engine.
    BeautifierConfig wild = expected;
    wild.padding = -9;
    engine.updateBeautifier(wild);
    EXPECT_EQ(engine.beautifier().padding, -9);
}

TEST_F(EngineTest, SelectionFollowsUndoAndRedo) {
    const QUuid first = addSomething();
    const QUuid second = addSomething(30);
    EXPECT_EQ(engine.selectedAnnotationID(), second);
    ASSERT_TRUE(engine.undo());
    EXPECT_FALSE(engine.selectedAnnotationID().has_value()) << "undoing the addition of the selection";

    engine.setSelectedAnnotationID(first);
    engine.moveAnnotation(first, 5, 5);
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.selectedAnnotationID(), first) << "undoing a move keeps the selection";

    engine.deleteAnnotation(first);
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
    ASSERT_TRUE(engine.undo());
    engine.setSelectedAnnotationID(first);
    ASSERT_TRUE(engine.redo());
    EXPECT_FALSE(engine.selectedAnnotationID().has_value()) << "redoing the deletion of the selection";
}

TEST_F(EngineTest, HitTestPrefersTheTopItemAndUsesHalfOpenGrownBoxes) {
    const auto lower = engine.addRectangle({20, 20, 40, 40}, std::nullopt, 0);
    const auto upper = engine.addRectangle({30, 30, 40, 40}, std::nullopt, 0);
    ASSERT_TRUE(lower && upper);
    engine.setSelectedAnnotationID(std::nullopt);
    EXPECT_EQ(engine.hitTestTopAnnotation({40, 40})->id, upper->id);
    EXPECT_EQ(engine.hitTestTopAnnotation({15, 15})->id, lower->id);
    // The box of `upper` spans x 30..70; grown by 10 that is 20 (inside) to 80 (outside).
    EXPECT_EQ(engine.hitTestTopAnnotation({20, 65})->id, upper->id);
    EXPECT_FALSE(engine.hitTestTopAnnotation({80, 65}).has_value());
    EXPECT_EQ(engine.hitTestTopAnnotation({79.99, 65})->id, upper->id);
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
}

TEST_F(EngineTest, CropIsClampedAndSmallCropsAreIgnored) {
    struct Case {
        const char* name;
        ImageRect requested;
        std::optional<ImageRect> stored;
    };
    const Case cases[] = {
        {"reaching beyond the image", {50, -20, 100, 60}, ImageRect(50, 0, 50, 40)},
        {"clamped width 7.9", {92.1, 10, 30, 30}, std::nullopt},
        {"exactly 8 by 8", {92, 92, 8, 8}, ImageRect(92, 92, 8, 8)},
        {"dragged toward the top left", {60, 70, -40, -30}, ImageRect(20, 40, 40, 30)},
        {"wholly outside", {150, 10, 20, 20}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnotationEditorEngine fresh(QSizeF(100, 100));
        fresh.setCropRect(c.requested);
        EXPECT_EQ(fresh.cropRect(), c.stored);
        EXPECT_EQ(fresh.canUndo(), c.stored.has_value());
    }
    engine.setCropRect(ImageRect(10, 10, 50, 50));
    engine.setCropRect(ImageRect(10, 10, 5, 5));
    EXPECT_EQ(engine.cropRect(), ImageRect(10, 10, 50, 50));
    engine.setCropRect(std::nullopt);
    EXPECT_FALSE(engine.cropRect().has_value());
    EXPECT_EQ(engine.undoStack().size(), 2);
}

TEST_F(EngineTest, ActiveImageRect) {
    EXPECT_EQ(engine.activeImageRect(), ImageRect(0, 0, 100, 100));
    struct Case {
        ImageRect crop;
        ImageRect active;
    };
    const Case cases[] = {
        {{10, 10, 0.5, 50}, {0, 0, 100, 100}},
        {{10, 10, 40, 50}, {10, 10, 40, 50}},
        {{80, 80, 40, 50}, {80, 80, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.crop));
        const AnnotationEditorEngine withCrop(QSizeF(100, 100), AnnotationDocumentSnapshot({}, c.crop));
        EXPECT_EQ(withCrop.activeImageRect(), c.active);
    }
}

TEST_F(EngineTest, DeletionTouchesTheSelectionOnlyWhenItWasTheDeletedItem) {
    const QUuid a = addSomething();
    const QUuid b = addSomething(30);
    engine.deleteAnnotation(a);
    EXPECT_EQ(engine.selectedAnnotationID(), b);
    EXPECT_EQ(engine.annotations().size(), 1);

    QSignalSpy selection(&engine, &AnnotationEditorEngine::selectedAnnotationIDChanged);
    engine.deleteAnnotation(QUuid::createUuid());
    EXPECT_EQ(selection.count(), 0);

    engine.deleteSelectedAnnotation();
    EXPECT_TRUE(engine.annotations().isEmpty());
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
    const qsizetype depth = engine.undoStack().size();
    engine.deleteSelectedAnnotation();
    EXPECT_EQ(engine.undoStack().size(), depth);
}

TEST_F(EngineTest, ClearAllResetsTheStepNumberInOneUndoStep) {
    engine.clearAllAnnotations();
    EXPECT_FALSE(engine.canUndo());

    engine.setCropRect(ImageRect(0, 0, 50, 50));
    engine.applyBeautifierPreset(BeautifierPreset::fernwhistBlue);
    engine.addStepBadge({10, 10});
    engine.addStepBadge({20, 20});
    const AnnotationDocumentSnapshot before = engine.current();
    engine.clearAllAnnotations();
    EXPECT_TRUE(engine.annotations().isEmpty());
    EXPECT_EQ(engine.nextStepNumber(), 1);
    EXPECT_EQ(engine.cropRect(), ImageRect(0, 0, 50, 50));
    EXPECT_TRUE(engine.beautifier().isEnabled);
    EXPECT_FALSE(engine.selectedAnnotationID().has_value());
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.current(), before);

    // Without annotations the counter is left alone.
    AnnotationDocumentSnapshot emptyDocument;
    emptyDocument.nextStepNumber = 5;
    AnnotationEditorEngine untouched(QSizeF(10, 10), emptyDocument);
    untouched.clearAllAnnotations();
    EXPECT_EQ(untouched.nextStepNumber(), 5);
}

TEST_F(EngineTest, HistorySharesUnchangedStorage) {
    QList<ImagePoint> stroke;
    for (int i = 0; i < 2000; ++i)
        stroke.append(ImagePoint(i % 100, i / 20));
    const QUuid pen = engine.addFreehandPen(stroke)->id;
    for (int i = 0; i < 50; ++i)
        addSomething(i);
    engine.moveAnnotation(pen, 1, 1);

    const auto pointsOf = [](const AnnotationDocumentSnapshot& document) {
        return std::get<Item::FreehandPen>(document.annotations.front().kind).points.constData();
    };
    // The oldest state is the empty document from before the stroke.
    const QList<AnnotationDocumentSnapshot>& history = engine.undoStack();
    ASSERT_EQ(history.size(), 52);
    ASSERT_TRUE(history.front().annotations.isEmpty());
    const ImagePoint* shared = pointsOf(history.at(1));
    for (qsizetype i = 1; i < history.size(); ++i)
        EXPECT_EQ(pointsOf(history.at(i)), shared);
    // The moved stroke is the only new copy.
    EXPECT_NE(pointsOf(engine.current()), shared);
}

} // namespace
} // namespace vantorell
