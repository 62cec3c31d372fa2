#include "AnnotatorTestSupport.h"
#include "EventLoopWait.h"
#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"
#include "Vantorell/UI/Annotator/AnnotatorToolbarButtons.h"
#include "Vantorell/UI/Common/ActivitySpinner.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

AnnotatorToolbar& toolbarOf(const AnnotatorHarness& harness) {
    return *static_cast<AnnotatorToolbar*>(harness.view->toolbar());
}

void clickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

TEST(AnnotatorToolbarTest, ANewWindowShowsArrowAndTheIdleActions) {
    AnnotatorHarness harness(testing::plainFixture(), QSize(1700, 700));
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    for (const AnnotationTool tool : EnumCases<AnnotationTool>::all) {
        SCOPED_TRACE(displayName(tool).toStdString());
        EXPECT_EQ(toolbar.toolButton(tool)->isChecked(), tool == AnnotationTool::arrow);
        EXPECT_TRUE(toolbar.toolButton(tool)->isVisible());
    }
    EXPECT_FALSE(toolbar.undoButton()->isEnabled());
    EXPECT_FALSE(toolbar.redoButton()->isEnabled());
    EXPECT_FALSE(toolbar.deleteButton()->isVisible());
    EXPECT_EQ(toolbar.autoRedactButton()->look().title, QStringLiteral("Auto-Redact"));
    EXPECT_FALSE(toolbar.autoRedactButton()->look().busy);
    EXPECT_TRUE(toolbar.autoRedactButton()->isEnabled());
    EXPECT_EQ(toolbar.beautifyButton()->look().fill, VantTheme::alabasterElevated());
    EXPECT_EQ(toolbar.copyButton()->label(), QStringLiteral("Copy Image"));
    EXPECT_EQ(toolbar.copyButton()->symbol(), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(toolbar.savePNGButton()->label(), QStringLiteral("Save PNG"));
    EXPECT_EQ(toolbar.savePNGButton()->symbol(), QStringLiteral("square.and.arrow.down"));
    EXPECT_EQ(toolbar.saveJPGButton()->label(), QStringLiteral("Save JPG"));
    EXPECT_TRUE(toolbar.saveJPGButton()->symbol().isEmpty());

    // A click on a tool selects it; the selected tool's button clicked again changes nothing.
    clickButton(toolbar.toolButton(AnnotationTool::rectangle));
    EXPECT_EQ(harness.engine().selectedTool(), AnnotationTool::rectangle);
    clickButton(toolbar.toolButton(AnnotationTool::rectangle));
    EXPECT_EQ(harness.engine().selectedTool(), AnnotationTool::rectangle);
    EXPECT_TRUE(toolbar.toolButton(AnnotationTool::rectangle)->isChecked());
    EXPECT_FALSE(toolbar.toolButton(AnnotationTool::arrow)->isChecked());
}

TEST(AnnotatorToolbarTest, TooltipsAndAccessibleNamesTellWhatEachButtonDoes) {
    AnnotatorHarness harness;
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    const char* const captions[] = {"Select", "Arrow",     "Rectangle", "Rounded",   "Step",
                                    "Pen",    "Highlight", "Text",      "Spotlight", "Pixelate",
                                    "Blur",   "Ruler",     "Color",     "Crop"};
    for (std::size_t index = 0; index < EnumCases<AnnotationTool>::all.size(); ++index) {
        AnnotatorToolButton* button = toolbar.toolButton(EnumCases<AnnotationTool>::all[index]);
        SCOPED_TRACE(captions[index]);
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(captions[index]));
        EXPECT_EQ(button->accessibleName(), QString::fromLatin1(captions[index]));
    }
    struct Case {
        QAbstractButton* button;
        QString tooltip;
        QString name;
    };
    const Case cases[] = {
        {toolbar.undoButton(), QStringLiteral("Undo (Ctrl+Z)"), QStringLiteral("Undo (Ctrl+Z)")},
        {toolbar.redoButton(), QStringLiteral("Redo (Ctrl+Shift+Z)"), QStringLiteral("Redo (Ctrl+Shift+Z)")},
        {toolbar.deleteButton(), QStringLiteral("Delete Selected (Backspace)"),
         QStringLiteral("Delete Selected (Backspace)")},
        {toolbar.autoRedactButton(),
         QStringLiteral("1-Click Smart Auto-Redact emails, phone numbers, API keys, and dollar figures"),
         QStringLiteral("Auto-Redact")},
        {toolbar.extractJSONButton(), QStringLiteral("Extract Structured JSON (Cloud) & Vision AI"),
         QStringLiteral("Extract JSON")},
        {toolbar.copyButton(), QString(), QStringLiteral("Copy Image")},
        {toolbar.savePNGButton(), QString(), QStringLiteral("Save PNG")},
        {toolbar.saveJPGButton(), QString(), QStringLiteral("Save JPG")},
        {toolbar.helpButton(), QStringLiteral("Vantorell Quick-Start & Features Guide"),
         QStringLiteral("Vantorell Quick-Start & Features Guide")},
    };
    // Wide enough for every title: Beautify then has no tooltip.
    harness.view->resize(1700, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toolbar.beautifyButton()->isCompact());
    EXPECT_TRUE(toolbar.beautifyButton()->toolTip().isEmpty());
    EXPECT_EQ(toolbar.beautifyButton()->accessibleName(), QStringLiteral("Beautify"));
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        EXPECT_EQ(item.button->toolTip(), item.tooltip);
        EXPECT_EQ(item.button->accessibleName(), item.name);
    }
}

TEST(AnnotatorToolbarTest, EveryControlOfTheWindowHasANameForAssistiveTechnology) {
    AnnotatorHarness harness;
    // Open everything that comes and goes: the text editor, the crop bar and Reset Crop.
    harness.engine().setCropRect(ImageRect(0, 0, 300, 200));
    harness.engine().setSelectedTool(AnnotationTool::text);
    testing::click(harness.canvas(), harness.at(ImagePoint(60, 70)));
    const QList<QWidget*> editorControls = harness.view->findChildren<QWidget*>();
    harness.engine().setSelectedTool(AnnotationTool::crop);
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(20, 20)), {harness.at(ImagePoint(120, 90))});
    QList<QWidget*> controls = harness.view->findChildren<QWidget*>();
    controls += editorControls;
    int checked = 0;
    for (QWidget* control : std::as_const(controls)) {
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QAbstractSlider*>(control) &&
            !qobject_cast<QLineEdit*>(control))
            continue;
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        if (!control->toolTip().isEmpty() && !qobject_cast<AnnotatorFeatureButton*>(control)) {
            EXPECT_EQ(control->accessibleName(), control->toolTip());
        }
        // A button showing only its symbol is named by its tooltip, checked above.
        if (auto* button = qobject_cast<DaylightButton*>(control); button && !button->label().isEmpty()) {
            EXPECT_EQ(control->accessibleName(), button->label());
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(AnnotatorToolbarTest, ANarrowWindowKeepsTheOutputButtonsByDroppingFeatureTitles) {
    AnnotatorHarness harness(testing::plainFixture(), QSize(1178, 700));
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    EXPECT_TRUE(toolbar.beautifyButton()->isCompact());
    EXPECT_EQ(toolbar.beautifyButton()->toolTip(), QStringLiteral("Beautify"));
    const QRect savePNG(toolbar.savePNGButton()->mapTo(harness.view.get(), QPoint(0, 0)),
                        toolbar.savePNGButton()->size());
    EXPECT_TRUE(harness.view->rect().contains(savePNG));
    // The window can still shrink to its smallest width.
    EXPECT_LE(harness.view->minimumSizeHint().width(), 1080);
    harness.view->resize(1700, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toolbar.autoRedactButton()->isCompact());
}

TEST(AnnotatorToolbarTest, UndoRedoAndDeleteFollowTheEngine) {
    AnnotatorHarness harness;
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    AnnotationEditorEngine& engine = harness.engine();
    engine.addRectangle(ImageRect(10, 10, 50, 50));
    EXPECT_TRUE(toolbar.undoButton()->isEnabled());
    EXPECT_FALSE(toolbar.redoButton()->isEnabled());
    EXPECT_TRUE(toolbar.deleteButton()->isVisible());

    clickButton(toolbar.undoButton());
    EXPECT_TRUE(engine.annotations().isEmpty());
    EXPECT_FALSE(toolbar.undoButton()->isEnabled());
    EXPECT_TRUE(toolbar.redoButton()->isEnabled());
    EXPECT_FALSE(toolbar.deleteButton()->isVisible());
    clickButton(toolbar.redoButton());
    EXPECT_EQ(engine.annotations().size(), 1);

    // Delete removes the selection and goes; Escape only lets go of the selection.
    engine.addArrow(ImagePoint(10, 10), ImagePoint(100, 100));
    ASSERT_TRUE(toolbar.deleteButton()->isVisible());
    clickButton(toolbar.deleteButton());
    EXPECT_EQ(engine.annotations().size(), 1);
    EXPECT_FALSE(toolbar.deleteButton()->isVisible());
    engine.addArrow(ImagePoint(10, 10), ImagePoint(100, 100));
    ASSERT_TRUE(toolbar.deleteButton()->isVisible());
    QTest::keyClick(harness.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(toolbar.deleteButton()->isVisible());
    EXPECT_EQ(engine.annotations().size(), 2);
}

TEST(AnnotatorToolbarTest, BeautifyIsActiveWhileThePanelIsOpenOrTheBackdropIsOn) {
    struct Case {
        bool panel;
        bool backdrop;
        bool active;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << "panel " << item.panel << ", backdrop " << item.backdrop);
        AnnotatorHarness harness;
        AnnotatorToolbar& toolbar = toolbarOf(harness);
        if (item.backdrop)
            harness.engine().applyBeautifierPreset(BeautifierPreset::warmAlabaster);
        harness.view->setShowBeautifierPanel(item.panel);
        const AnnotatorFeatureButton::Look& look = toolbar.beautifyButton()->look();
        EXPECT_EQ(look.fill, item.active ? VantTheme::warmGoldSoft() : VantTheme::alabasterElevated());
        EXPECT_EQ(look.foreground, item.active ? VantTheme::warmGoldDeep() : VantTheme::inkPrimary());
        EXPECT_EQ(look.stroke, item.active ? VantTheme::warmGold() : VantTheme::hairlineBorder());
    }

    // The button slides the sidebar in and out; undoing the backdrop with the sidebar closed ends
    // the active look.
    AnnotatorHarness harness;
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    QWidget* sidebar = harness.view->beautifierSidebar();
    clickButton(toolbar.beautifyButton());
    EXPECT_TRUE(harness.state().showBeautifierPanel);
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(testing::waitUntil([&] { return sidebar->width() == int(AnnotatorView::sidebarWidth); }));
    harness.engine().applyBeautifierPreset(BeautifierPreset::warmAlabaster);
    clickButton(toolbar.beautifyButton());
    EXPECT_FALSE(harness.state().showBeautifierPanel);
    EXPECT_TRUE(testing::waitUntil([&] { return !sidebar->isVisible(); }));
    EXPECT_EQ(toolbar.beautifyButton()->look().fill, VantTheme::warmGoldSoft());
    harness.engine().undo();
    EXPECT_EQ(toolbar.beautifyButton()->look().fill, VantTheme::alabasterElevated());
}

TEST(AnnotatorToolbarTest, AutoRedactAsksOnceAndShowsTheScanWhileItRuns) {
    AnnotatorHarness harness;
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    int requests = 0;
    // The button's request alone: the scan it starts is tested with the view.
    QObject::disconnect(harness.view.get(), &AnnotatorView::smartAutoRedactRequested, harness.view.get(),
                        &AnnotatorView::runSmartAutoRedact);
    QObject::connect(harness.view.get(), &AnnotatorView::smartAutoRedactRequested, [&] { ++requests; });
    clickButton(toolbar.autoRedactButton());
    EXPECT_EQ(requests, 1);

    const_cast<AnnotatorViewState&>(harness.state()).isAutoRedacting = true;
    emit harness.view->stateChanged();
    AnnotatorFeatureButton* button = toolbar.autoRedactButton();
    EXPECT_EQ(button->look().title, QStringLiteral("Scanning\u2026"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Scanning\u2026"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->spinner()->isVisible());
    EXPECT_TRUE(button->spinner()->isSpinning());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(requests, 1);

    const_cast<AnnotatorViewState&>(harness.state()).isAutoRedacting = false;
    emit harness.view->stateChanged();
    EXPECT_EQ(button->look().title, QStringLiteral("Auto-Redact"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->spinner()->isVisible());
}

TEST(AnnotatorToolbarTest, OutputButtonsExportAndFlashOnlyWhenTheyDid) {
    AnnotatorHarness harness(testing::plainFixture(), QSize(1700, 700));
    AnnotatorToolbar& toolbar = toolbarOf(harness);
    clickButton(toolbar.copyButton());
    ASSERT_EQ(harness.record.copied.size(), 1u);
    EXPECT_EQ(toolbar.copyButton()->label(), QStringLiteral("Copied"));
    EXPECT_EQ(toolbar.copyButton()->symbol(), QStringLiteral("checkmark"));
    harness.scheduler.advance(AnnotatorView::flashDuration);
    EXPECT_EQ(toolbar.copyButton()->label(), QStringLiteral("Copy Image"));

    clickButton(toolbar.savePNGButton());
    clickButton(toolbar.saveJPGButton());
    ASSERT_EQ(harness.record.saved.size(), 2u);
    EXPECT_EQ(harness.record.saved[0].second, ExportFormat::png);
    EXPECT_EQ(harness.record.saved[1].second, ExportFormat::jpg);
    EXPECT_EQ(toolbar.savePNGButton()->label(), QStringLiteral("Saved PNG"));
    EXPECT_EQ(toolbar.saveJPGButton()->label(), QStringLiteral("Saved JPG"));
    EXPECT_TRUE(toolbar.saveJPGButton()->symbol().isEmpty());
    harness.scheduler.advance(AnnotatorView::flashDuration);

    clickButton(toolbar.extractJSONButton());
    EXPECT_EQ(harness.record.askedAI.size(), 1u);

    harness.record.failRendering = true;
    clickButton(toolbar.copyButton());
    EXPECT_EQ(harness.record.copied.size(), 1u);
    EXPECT_EQ(toolbar.copyButton()->label(), QStringLiteral("Copy Image"));
}

TEST(AnnotatorToolbarTest, HelpOpensTheGuide) {
    testing::AnnotatorRecord record;
    int opened = 0;
    AnnotatorActions actions = record.actions();
    actions.onOpenHelp = [&] { ++opened; };
    const QImage image = testing::plainFixture();
    AnnotatorView view(
        image,
        std::make_unique<AnnotationEditorEngine>(QSizeF(image.size()), AnnotationDocumentSnapshot(), 100),
        actions, record.renderer(), Scheduler::shared());
    view.resize(1700, 700);
    view.show();
    clickButton(static_cast<AnnotatorToolbar*>(view.toolbar())->helpButton());
    EXPECT_EQ(opened, 1);
}

// Narrower than the window's own minimum (a window manager may not keep to it): once the titles
// are gone, the last actions move into an overflow menu, Help first, and still work from there.
TEST(AnnotatorToolbarTest, WhenIconsAreNotEnoughTheLastActionsMoveIntoAnOverflowMenu) {
    testing::AnnotatorRecord record;
    int help = 0;
    AnnotatorActions actions = record.actions();
    actions.onOpenHelp = [&] { ++help; };
    const QImage image = testing::plainFixture();
    AnnotatorView view(
        image,
        std::make_unique<AnnotationEditorEngine>(QSizeF(image.size()), AnnotationDocumentSnapshot(), 100),
        actions, record.renderer(), Scheduler::shared());
    auto& toolbar = *static_cast<AnnotatorToolbar*>(view.toolbar());
    const auto settle = [] {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    };
    view.resize(1080, 700);
    view.show();
    settle();
    EXPECT_FALSE(toolbar.overflowButton()->isVisible());

    view.resize(820, 700);
    settle();
    ASSERT_TRUE(toolbar.overflowButton()->isVisible());
    for (QAbstractButton* button : toolbar.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&view))
            continue;
        const QRect frame(button->mapTo(&view, QPoint(0, 0)), button->size());
        EXPECT_TRUE(view.rect().contains(frame)) << button->accessibleName().toStdString();
    }
    EXPECT_FALSE(toolbar.helpButton()->isVisibleTo(&view));
    EXPECT_TRUE(toolbar.toolButton(AnnotationTool::crop)->isVisibleTo(&view));

    clickButton(toolbar.overflowButton());
    QStringList titles;
    for (QAction* action : toolbar.overflowMenu()->actions())
        titles << action->text();
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last(), QStringLiteral("Vantorell Quick-Start & Features Guide"));
    // The menu holds exactly the actions the row no longer shows, in the row's order.
    QStringList hidden;
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             toolbar.autoRedactButton(), toolbar.extractJSONButton(), toolbar.beautifyButton(),
             toolbar.copyButton(), toolbar.savePNGButton(), toolbar.saveJPGButton(), toolbar.helpButton()})
        if (!button->isVisibleTo(&view))
            hidden << button->accessibleName();
    EXPECT_EQ(titles, hidden);
    toolbar.overflowMenu()->actions().last()->trigger();
    EXPECT_EQ(help, 1);
    toolbar.overflowMenu()->close();
    if (titles.contains(QStringLiteral("Save JPG"))) {
        clickButton(toolbar.overflowButton());
        for (QAction* action : toolbar.overflowMenu()->actions())
            if (action->text() == QStringLiteral("Save JPG"))
                action->trigger();
        ASSERT_EQ(record.saved.size(), 1u);
        EXPECT_EQ(record.saved[0].second, ExportFormat::jpg);
        toolbar.overflowMenu()->close();
    }

    view.resize(1300, 700);
    settle();
    EXPECT_FALSE(toolbar.overflowButton()->isVisible());
    EXPECT_TRUE(toolbar.helpButton()->isVisible());
}

} // namespace
} // namespace vantorell
