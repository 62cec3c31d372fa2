#include "AnnotatorTestSupport.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Annotator/CanvasWorkspace.h"
#include "Vantorell/UI/Annotator/CheckerboardPatternView.h"
#include "Vantorell/UI/Annotator/CropBar.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;

TEST(InlineTextEditorTest, SitsBesideTheOriginAndInsideTheCanvas) {
    struct Case {
        QPointF anchor;
        QSizeF container;
        QPointF centre;
    };
    const Case cases[] = {
        {{20, 30}, {900, 600}, {140, 54}},
        {{850, 590}, {900, 600}, {760, 548}},
        {{400, 300}, {900, 600}, {510, 324}},
        {{100, 50}, {250, 90}, {140, 52}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.anchor.x() << ", " << item.anchor.y());
        EXPECT_EQ(textEditorCenter(item.anchor, item.container), item.centre);
    }

    // The card is centred there on the canvas.
    AnnotatorHarness harness;
    harness.engine().setSelectedTool(AnnotationTool::text);
    testing::click(harness.canvas(), harness.at(ImagePoint(60, 70)));
    InlineTextEditor* editor = harness.canvas()->textEditor();
    ASSERT_TRUE(editor->isVisible());
    const QPointF expected =
        textEditorCenter(harness.at(ImagePoint(60, 70)), QSizeF(harness.canvas()->size()));
    const QPointF centre = editor->geometry().topLeft() + editor->cardRect().center();
    EXPECT_NEAR(centre.x(), expected.x(), 1);
    EXPECT_NEAR(centre.y(), expected.y(), 1);
    EXPECT_TRUE(editor->field()->hasFocus());
    EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("Type label..."));
}

TEST(InlineTextEditorTest, TheWholeCardStaysOnTheCanvasForAClickAtAnyEdge) {
    // A wide picture fills the canvas, so its edges lie at the canvas's edges.
    const QImage picture = testing::plainFixture(QSize(1800, 1100));
    AnnotatorHarness harness(picture, QSize(1000, 700));
    harness.engine().setSelectedTool(AnnotationTool::text);
    InlineTextEditor* editor = harness.canvas()->textEditor();
    const double right = picture.width() - 1;
    const double bottom = picture.height() - 1;
    const ImagePoint clicks[] = {{0, 550}, {right, 550}, {900, 0}, {900, bottom}, {0, 0}, {right, bottom}};
    for (const ImagePoint& click : clicks) {
        SCOPED_TRACE(::testing::Message() << click.x << ", " << click.y);
        testing::click(harness.canvas(), harness.at(click));
        ASSERT_TRUE(editor->isVisible());
        const QRectF card = editor->cardRect().translated(editor->geometry().topLeft());
        EXPECT_TRUE(QRectF(harness.canvas()->rect()).contains(card))
            << card.left() << " to " << card.right() << " on " << harness.canvas()->width();
        harness.view->cancelTextEditing();
    }
    // The card measured with the shipped fonts is the one clamped.
    EXPECT_GT(editor->cardRect().width(), 280);
}

TEST(InlineTextEditorTest, CommitsWordsAndClosesOnBlanks) {
    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    engine.setSelectedTool(AnnotationTool::text);
    InlineTextEditor* editor = harness.canvas()->textEditor();

    testing::click(harness.canvas(), harness.at(ImagePoint(60, 70)));
    QTest::keyClicks(editor->field(), QStringLiteral("   "));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_TRUE(harness.state().draftText.isEmpty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(engine.annotations().isEmpty());

    engine.setTextHasPillBackground(false);
    testing::click(harness.canvas(), harness.at(ImagePoint(80, 90)));
    QTest::keyClicks(editor->field(), QStringLiteral("hi"));
    QTest::mouseClick(editor->addButton(), Qt::LeftButton, {}, editor->addButton()->rect().center());
    ASSERT_EQ(engine.annotations().size(), 1);
    const auto* label = std::get_if<AnnotationItem::TextLabel>(&engine.annotations()[0].kind);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, QStringLiteral("hi"));
    EXPECT_EQ(label->origin, ImagePoint(80, 90));
    EXPECT_FALSE(label->hasPillBackground);
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_TRUE(harness.state().draftText.isEmpty());
    EXPECT_FALSE(editor->isVisible());

    // The cross drops the draft.
    testing::click(harness.canvas(), harness.at(ImagePoint(120, 90)));
    QTest::keyClicks(editor->field(), QStringLiteral("dropped"));
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton, {}, editor->cancelButton()->rect().center());
    EXPECT_FALSE(harness.state().pendingTextOrigin);
    EXPECT_TRUE(harness.state().draftText.isEmpty());
    EXPECT_EQ(engine.annotations().size(), 1);
}

TEST(InlineTextEditorTest, ThePillToggleFlipsTheSharedSetting) {
    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    engine.setSelectedTool(AnnotationTool::text);
    testing::click(harness.canvas(), harness.at(ImagePoint(60, 70)));
    InlineTextEditor* editor = harness.canvas()->textEditor();
    QAbstractButton* toggle = editor->pillToggle();
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Toggle Pill Background"));
    const auto symbolColour = [&] {
        const QImage picture = toggle->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    EXPECT_TRUE(engine.textHasPillBackground());
    EXPECT_TRUE(testing::pixelNear(toggle->grab().toImage(),
                                   QPointF(toggle->width() / 2.0, toggle->height() / 2.0),
                                   VantTheme::warmGoldDeep(), 8));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(engine.textHasPillBackground());
    // An outline only: the middle of the capsule is empty.
    EXPECT_EQ(symbolColour().alpha(), 0);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(engine.textHasPillBackground());
    // The toggle leaves the keyboard with the field.
    EXPECT_EQ(harness.view->focusWidget(), editor->field())
        << harness.view->focusWidget()->metaObject()->className();
    EXPECT_FALSE(engine.canUndo());
}

TEST(CropBarTest, ShowsTheWholePixelsAndAppliesOrCancels) {
    EXPECT_EQ(CropBar::sizeText(ImageRect(0, 0, 120.9, 80.2)), QStringLiteral("Crop: 120 × 80 px"));

    AnnotatorHarness harness;
    AnnotationEditorEngine& engine = harness.engine();
    CropBar* bar = harness.view->workspace()->cropBar();
    engine.setCropRect(ImageRect(0, 0, 200, 200));
    engine.setSelectedTool(AnnotationTool::crop);
    EXPECT_FALSE(bar->isVisible());
    testing::dragThrough(harness.canvas(), harness.at(ImagePoint(40, 30)),
                         {harness.at(ImagePoint(160, 110))});
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->sizeLabel()->text(), QStringLiteral("Crop: 120 × 80 px"));
    // The capsule is centred, 12 points below the top.
    const QRectF capsule = bar->capsuleRect().translated(bar->pos());
    EXPECT_NEAR(capsule.center().x(), harness.view->workspace()->width() / 2.0, 1);
    EXPECT_EQ(capsule.top(), 12);

    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton, {}, bar->cancelButton()->rect().center());
    EXPECT_FALSE(harness.state().pendingCropRect);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(engine.selectedTool(), AnnotationTool::crop);
    EXPECT_EQ(engine.cropRect(), ImageRect(0, 0, 200, 200));

    // Pending rectangles are in pixels of the whole screenshot, whatever the crop shows.
    const ImageRect pending(50, 40, 120, 80);
    const_cast<AnnotatorViewState&>(harness.state()).pendingCropRect = pending;
    emit harness.view->stateChanged();
    ASSERT_TRUE(bar->isVisible());
    const int undoSteps = int(engine.undoStack().size());
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton, {}, bar->applyButton()->rect().center());
    EXPECT_EQ(engine.cropRect(), pending);
    EXPECT_EQ(int(engine.undoStack().size()), undoSteps + 1);
    EXPECT_FALSE(harness.state().pendingCropRect);
    EXPECT_EQ(engine.selectedTool(), AnnotationTool::select);
    EXPECT_FALSE(bar->isVisible());
}

TEST(EyedropperLoupeTest, MagnifiesTheGridAndOutlinesTheCentre) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixelColor(x, y, QColor(x * 6, y * 6, 100));
    const std::optional<ImageColorSampler> sampler = ImageColorSampler::create(image);
    ASSERT_TRUE(sampler);
    const std::optional<LoupeSample> sample = sampler->sampleLoupe(ImagePoint(20.5, 20.5), 5);
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->grid.size(), 11);

    // The grid alone, on a 99-point square: 9-point cells.
    QImage grid(99, 99, QImage::Format_ARGB32_Premultiplied);
    grid.fill(Qt::transparent);
    {
        QPainter painter(&grid);
        painter.setRenderHint(QPainter::Antialiasing);
        EyedropperLoupeOverlay::paintGrid(painter, *sample, 99);
    }
    for (const auto& [row, column] : {std::pair(0, 0), std::pair(2, 7), std::pair(10, 10), std::pair(4, 5)}) {
        SCOPED_TRACE(::testing::Message() << row << ", " << column);
        EXPECT_TRUE(testing::pixelNear(grid, QPointF(column * 9 + 4.5, row * 9 + 4.5),
                                       *sample->grid[row][column].qColor(), 2));
    }
    // Centre cell (5, 5): gold on its edge, a white line 1.5 inside, its own colour in the middle.
    const double left = 5 * 9;
    EXPECT_TRUE(testing::pixelNear(grid, QPointF(left + 4.5, left + 0.2), VantTheme::warmGold(), 40));
    EXPECT_TRUE(testing::pixelNear(grid, QPointF(left + 4.5, left + 1.7), Qt::white, 40));
    EXPECT_TRUE(testing::pixelNear(grid, QPointF(left + 4.5, left + 4.5), *sample->grid[5][5].qColor(), 2));

    // The overlay clips the grid to a circle ringed in gold, over the readout.
    EyedropperLoupeOverlay overlay;
    overlay.setLoupe(*sample);
    overlay.resize(overlay.sizeHint());
    const QImage picture = overlay.grab().toImage();
    const QRectF magnifier = overlay.magnifierRect();
    EXPECT_EQ(magnifier.size(), QSizeF(99, 99));
    EXPECT_TRUE(testing::pixelNear(picture, magnifier.topLeft() + QPointF(40.5, 4.5),
                                   *sample->grid[0][4].qColor(), 2));
    EXPECT_EQ(picture.pixelColor(QPoint(int(magnifier.left()) + 2, int(magnifier.top()) + 2)).alpha(), 0);
    EXPECT_TRUE(testing::pixelNear(picture, QPointF(magnifier.center().x(), magnifier.top() + 0.5),
                                   VantTheme::warmGold(), 40));
    EXPECT_GT(overlay.readoutRect().top(), magnifier.bottom());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CheckerboardTest, DrawsTenPointSquaresFromAWhiteCorner) {
    CheckerboardPatternView view;
    view.resize(25, 15);
    const QImage picture = view.grab().toImage();
    const QColor grey = QColor::fromRgbF(0.91f, 0.90f, 0.88f);
    struct Case {
        int row;
        int column;
        bool white;
    };
    for (const Case& item : {Case{0, 0, true}, Case{0, 1, false}, Case{0, 2, true}, Case{1, 0, false},
                             Case{1, 1, true}, Case{1, 2, false}}) {
        SCOPED_TRACE(::testing::Message() << item.row << ", " << item.column);
        const QPointF inside(std::min(item.column * 10 + 2, 24), std::min(item.row * 10 + 2, 14));
        EXPECT_TRUE(testing::pixelNear(picture, inside, item.white ? QColor(Qt::white) : grey, 1));
    }

    // A zero-sized view draws nothing.
    QImage empty(4, 4, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    CheckerboardPatternView::paint(painter, QRectF(0, 0, 0, 4));
    painter.end();
    EXPECT_EQ(empty.pixelColor(1, 1).alpha(), 0);
}

TEST(CheckerboardTest, ShowsUnderATransparentBackdropOnTheCanvas) {
    AnnotatorHarness harness;
    harness.engine().applyBeautifierPreset(BeautifierPreset::transparent);
    const QImage shown = harness.canvas()->grab().toImage();
    // Inside the padding of the backdrop, next to the image's corner: the pattern's first square.
    const QRectF display = harness.canvas()->layout().displayRect;
    EXPECT_TRUE(testing::pixelNear(shown, display.topLeft() + QPointF(3, 6), Qt::white, 3));
    EXPECT_TRUE(testing::pixelNear(shown, display.topLeft() + QPointF(13, 6), QColor(232, 230, 224), 3));
}

} // namespace
} // namespace vantorell
