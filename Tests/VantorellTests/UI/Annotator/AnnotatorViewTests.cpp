#include "AnnotatorTestSupport.h"
#include "UI/TestAppCommands.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"

#include <QAbstractSlider>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

TEST(AnnotatorViewTest, OpeningRendersOnceAndEveryDocumentChangeRendersAgain) {
    AnnotatorHarness harness;
    EXPECT_EQ(harness.record.renders, 1);
    EXPECT_FALSE(harness.state().renderedImage.isNull());
    EXPECT_EQ(harness.state().renderedImage.size(), harness.view->baseImage().size());
    EXPECT_TRUE(harness.state().colorSampler.has_value());

    // A second appearance is no new start.
    harness.view->hide();
    harness.view->show();
    EXPECT_EQ(harness.record.renders, 1);

    harness.engine().addArrow(ImagePoint(10, 10), ImagePoint(200, 100));
    EXPECT_EQ(harness.record.renders, 2);
    EXPECT_NE(harness.state().renderedImage, harness.view->baseImage());
    harness.engine().setSelectedColor(ColorRGBA::emerald());
    EXPECT_EQ(harness.record.renders, 2);
}

TEST(AnnotatorViewTest, AFailingRendererShowsTheScreenshotAndExportsNothing) {
    AnnotatorHarness harness;
    harness.record.failRendering = true;
    harness.engine().addArrow(ImagePoint(10, 10), ImagePoint(200, 100));
    EXPECT_TRUE(harness.state().renderedImage.isNull());
    EXPECT_EQ(harness.view->displayedImage(), harness.view->baseImage());

    harness.view->copyComposite();
    harness.view->saveComposite(ExportFormat::png);
    harness.view->saveComposite(ExportFormat::jpg);
    harness.view->askAIWithComposite();
    EXPECT_TRUE(harness.record.copied.empty());
    EXPECT_TRUE(harness.record.saved.empty());
    EXPECT_TRUE(harness.record.askedAI.empty());
    EXPECT_FALSE(harness.state().copiedFlash || harness.state().savedPNGFlash ||
                 harness.state().savedJPGFlash);

    // The screenshot is what the canvas paints.
    const QImage shown = harness.canvas()->grab().toImage();
    EXPECT_TRUE(testing::pixelNear(shown, harness.at(ImagePoint(100, 55)), Qt::white));

    // The next change tries again.
    harness.record.failRendering = false;
    harness.engine().undo();
    EXPECT_FALSE(harness.state().renderedImage.isNull());
}

TEST(AnnotatorViewTest, ExportsSendANewCompositeAndFlashForTheirOwnTime) {
    AnnotatorHarness harness;
    harness.engine().addArrow(ImagePoint(10, 10), ImagePoint(200, 100));
    harness.view->copyComposite();
    ASSERT_EQ(harness.record.copied.size(), 1u);
    EXPECT_EQ(harness.record.copied[0], harness.state().renderedImage);
    EXPECT_TRUE(harness.state().copiedFlash);

    // A second copy within the time does not extend the first one's look.
    harness.scheduler.advance(Millis(1000));
    harness.view->copyComposite();
    harness.scheduler.advance(Millis(200));
    EXPECT_FALSE(harness.state().copiedFlash);
    harness.scheduler.advance(Millis(1000));
    EXPECT_FALSE(harness.state().copiedFlash);
    EXPECT_EQ(harness.record.copied.size(), 2u);

    harness.view->saveComposite(ExportFormat::png);
    harness.scheduler.advance(Millis(500));
    harness.view->saveComposite(ExportFormat::jpg);
    EXPECT_TRUE(harness.state().savedPNGFlash && harness.state().savedJPGFlash);
    harness.scheduler.advance(Millis(700));
    EXPECT_FALSE(harness.state().savedPNGFlash);
    EXPECT_TRUE(harness.state().savedJPGFlash);
    harness.scheduler.advance(Millis(500));
    EXPECT_FALSE(harness.state().savedJPGFlash);
    ASSERT_EQ(harness.record.saved.size(), 2u);
    EXPECT_EQ(harness.record.saved[1].second, ExportFormat::jpg);

    // A save the host could not write shows no saved look.
    harness.record.saveSucceeds = false;
    harness.view->saveComposite(ExportFormat::png);
    EXPECT_EQ(harness.record.saved.size(), 3u);
    EXPECT_FALSE(harness.state().savedPNGFlash);

    harness.view->askAIWithComposite();
    EXPECT_EQ(harness.record.askedAI.size(), 1u);
    // Every export renders anew.
    EXPECT_EQ(harness.record.renders, 2 + 2 + 3 + 1);
}

// The window's keys on an active window, with the application menu's Edit shortcuts present.
class AnnotatorKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu = new QMenuBar(harness.view.get());
        QMenu* edit = menu->addMenu(QStringLiteral("Edit"));
        menuCopy = edit->addAction(QStringLiteral("Copy"));
        menuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        QObject::connect(menuCopy, &QAction::triggered, [this] { ++menuCopies; });
        harness.view->layout()->setMenuBar(menu);
        harness.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.view.get()));
    }

    AnnotatorHarness harness;
    QMenuBar* menu = nullptr;
    QAction* menuCopy = nullptr;
    int menuCopies = 0;
};

TEST_F(AnnotatorKeysTest, ShortcutsActOnTheDocumentAndTheExports) {
    AnnotationEditorEngine& engine = harness.engine();
    const AnnotationItem arrow = engine.addArrow(ImagePoint(10, 10), ImagePoint(200, 100));

    QTest::keyClick(harness.view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(engine.annotations().isEmpty());
    QTest::keyClick(harness.view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(engine.annotations().size(), 1);
    QTest::keyClick(harness.view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(harness.record.copied.size(), 1u);
    EXPECT_EQ(menuCopies, 0);
    QTest::keyClick(harness.view.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(harness.record.saved.size(), 1u);
    EXPECT_EQ(harness.record.saved[0].second, ExportFormat::png);

    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        SCOPED_TRACE(key);
        engine.setSelectedAnnotationID(engine.annotations().last().id);
        QTest::keyClick(harness.view.get(), key);
        EXPECT_TRUE(engine.annotations().isEmpty());
        EXPECT_FALSE(engine.selectedAnnotationID());
        engine.undo();
    }
    // Nothing to delete or redo: nothing happens. (A new edit empties the redo stack.)
    engine.addRuler(ImagePoint(5, 5), ImagePoint(60, 5));
    ASSERT_FALSE(engine.canRedo());
    const AnnotationDocumentSnapshot before = engine.current();
    engine.setSelectedAnnotationID(std::nullopt);
    QTest::keyClick(harness.view.get(), Qt::Key_Backspace);
    QTest::keyClick(harness.view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(engine.current() == before);
    EXPECT_EQ(engine.annotations().first().id, arrow.id);
}

TEST_F(AnnotatorKeysTest, EscapeDropsThePendingCropTextAndSelectionButNotTheDraftOrDrag) {
    AnnotationEditorEngine& engine = harness.engine();
    engine.setSelectedTool(AnnotationTool::crop);
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)),
                         {harness.at(ImagePoint(120, 120))});
    ASSERT_TRUE(harness.state().pendingCropRect);
    engine.setSelectedAnnotationID(engine.addArrow(ImagePoint(1, 1), ImagePoint(50, 50)).id);
    engine.setSelectedTool(AnnotationTool::crop);
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)),
                         {harness.at(ImagePoint(120, 120))});
    harness.view->setDraftText(QStringLiteral("kept"));
    // A drag under way.
    testing::sendMouse(harness.canvas(), QEvent::MouseButtonPress, harness.at(ImagePoint(200, 200)),
                       Qt::LeftButton, Qt::LeftButton);
    testing::sendMouse(harness.canvas(), QEvent::MouseMove, harness.at(ImagePoint(250, 240)), Qt::NoButton,
                       Qt::LeftButton);

    QTest::keyClick(harness.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(harness.state().pendingCropRect);
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_FALSE(engine.selectedAnnotationID());
    EXPECT_EQ(harness.state().draftText, QStringLiteral("kept"));
    EXPECT_TRUE(harness.state().dragStartImagePoint && harness.state().dragCurrentImagePoint);
}

TEST_F(AnnotatorKeysTest, TheFocusedTextFieldKeepsItsEditingKeys) {
    AnnotationEditorEngine& engine = harness.engine();
    const AnnotationItem arrow = engine.addArrow(ImagePoint(10, 10), ImagePoint(200, 100));
    engine.setSelectedTool(AnnotationTool::text);
    engine.setSelectedAnnotationID(arrow.id);
    testing::click(harness.canvas(), harness.at(ImagePoint(150, 150)));
    ASSERT_TRUE(harness.state().pendingTextOrigin);
    QLineEdit* field = harness.canvas()->textEditor()->field();
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(field->hasFocus());

    QTest::keyClicks(field, QStringLiteral("Hello"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(harness.state().draftText, QStringLiteral("Hell"));
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(engine.annotations().size(), 1);
    EXPECT_EQ(engine.selectedAnnotationID(), arrow.id);
    EXPECT_TRUE(harness.record.copied.empty());
    EXPECT_EQ(menuCopies, 0);

    // Ctrl+S is no editing key: the window saves.
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(harness.record.saved.size(), 1u);

    // Return adds the label; Escape closes an editor without one.
    field->setText(QStringLiteral("Label"));
    harness.view->setDraftText(QStringLiteral("Label"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(engine.annotations().size(), 2);
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_FALSE(field->isVisible());

    testing::click(harness.canvas(), harness.at(ImagePoint(50, 200)));
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("dropped"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_EQ(engine.annotations().size(), 2);
    testing::click(harness.canvas(), harness.at(ImagePoint(60, 220)));
    EXPECT_TRUE(harness.state().draftText.isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST(AnnotatorViewTest, EditCopyOfTheMenuBarDoesWhatCtrlCDoes) {
    AnnotatorHarness harness;
    testing::TestAppCommands commands;
    MainMenu mainMenu(&commands);
    harness.view->layout()->setMenuBar(mainMenu.makeMenuBar(harness.view.get()));
    harness.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.view.get()));
    QAction* copy = nullptr;
    for (QAction* action : mainMenu.editMenu()->actions())
        if (menuTitle(action) == QStringLiteral("Copy"))
            copy = action;
    ASSERT_NE(copy, nullptr);

    copy->trigger();
    ASSERT_EQ(harness.record.copied.size(), 1u);
    EXPECT_EQ(harness.record.copied[0], *harness.view->renderComposite());
    EXPECT_TRUE(harness.state().copiedFlash);
    // The same when a sidebar slider last took the focus.
    harness.view->toggleBeautifierPanel();
    QAbstractSlider* slider = harness.view->beautifierSidebar()->findChild<QAbstractSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    copy->trigger();
    EXPECT_EQ(harness.record.copied.size(), 2u);

    // While the label field is edited, the field copies its own text.
    harness.engine().setSelectedTool(AnnotationTool::text);
    testing::click(harness.canvas(), harness.at(ImagePoint(150, 150)));
    QLineEdit* field = harness.canvas()->textEditor()->field();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Label text"));
    field->selectAll();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Label text"));
    EXPECT_EQ(harness.record.copied.size(), 2u);
}

TEST(AnnotatorViewTest, ChangingTheToolDropsWhatOnlyTheOldToolUses) {
    struct Case {
        AnnotationTool from;
        AnnotationTool to;
        bool keepsCrop;
        bool keepsText;
        bool keepsHover;
    };
    const Case cases[] = {
        {AnnotationTool::crop, AnnotationTool::text, false, true, false},
        {AnnotationTool::text, AnnotationTool::arrow, false, false, false},
        {AnnotationTool::eyedropper, AnnotationTool::crop, true, false, false},
        {AnnotationTool::eyedropper, AnnotationTool::eyedropper, true, true, true},
        {AnnotationTool::crop, AnnotationTool::crop, true, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << rawValue(test.from).toStdString() << " -> " << rawValue(test.to).toStdString());
        AnnotatorHarness harness;
        AnnotationEditorEngine& engine = harness.engine();
        engine.setSelectedTool(AnnotationTool::crop);
        testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)),
                             {harness.at(ImagePoint(120, 120))});
        engine.setSelectedTool(AnnotationTool::text);
        testing::click(harness.canvas(), harness.at(ImagePoint(30, 40)));
        harness.view->setDraftText(QStringLiteral("draft"));
        engine.setSelectedTool(AnnotationTool::eyedropper);
        testing::hoverAt(harness.canvas(), harness.at(ImagePoint(50, 50)));
        // Set the old tool's state again where choosing tools above dropped it.
        engine.setSelectedTool(test.from);
        if (test.from == AnnotationTool::crop)
            testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)),
                                 {harness.at(ImagePoint(120, 120))});
        if (test.from == AnnotationTool::text) {
            testing::click(harness.canvas(), harness.at(ImagePoint(30, 40)));
            harness.view->setDraftText(QStringLiteral("draft"));
        }
        if (test.from == AnnotationTool::eyedropper)
            testing::hoverAt(harness.canvas(), harness.at(ImagePoint(50, 50)));
        const AnnotatorViewState before = harness.state();

        engine.setSelectedTool(test.to);
        const AnnotatorViewState& after = harness.state();
        EXPECT_EQ(after.pendingCropRect.has_value(), test.keepsCrop && before.pendingCropRect.has_value());
        EXPECT_EQ(after.pendingTextOrigin.has_value(),
                  test.keepsText && before.pendingTextOrigin.has_value());
        EXPECT_EQ(after.draftText.isEmpty(), !(test.keepsText && !before.draftText.isEmpty()));
        EXPECT_EQ(after.hoverViewPoint.has_value(), test.keepsHover && before.hoverViewPoint.has_value());
        EXPECT_EQ(after.hoverLoupeSample.has_value(), test.keepsHover && before.hoverLoupeSample.has_value());
    }
}

} // namespace
} // namespace vantorell
