#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"

#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vantorell {
namespace {

using testing::pixelNear;

QuickOverlayRecording recording(RecordingOutputFormat format = RecordingOutputFormat::mp4,
                                double seconds = 75.9) {
    return {QUrl::fromLocalFile(QStringLiteral("/tmp/Vantorell-Recording.mp4")), format, seconds,
            std::nullopt};
}

void sendEnter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

void sendLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// A point on a button's plate, clear of its symbol and title.
QPointF plateSample(const QWidget* card, const QuickOverlayActionButton* button) {
    return QPointF(button->mapTo(card, QPoint(4, button->height() / 2)));
}

class QuickOverlayCardViewTest : public ::testing::Test {
protected:
    QuickOverlayCardView& makeCard(const QuickOverlayPayload& payload, bool autoDismiss = true,
                                   std::optional<QUrl> dragFile = std::nullopt) {
        model.configure(autoDismiss, 3.0, {});
        QuickOverlayActions actions;
        actions.onCopy = [this] { calls.push_back("copy"); };
        actions.onAnnotate = [this] { calls.push_back("annotate"); };
        actions.onPin = [this] { calls.push_back("pin"); };
        actions.onAskAI = [this] { calls.push_back("askAI"); };
        actions.onSave = [this] {
            calls.push_back("save");
            return saveSucceeds;
        };
        actions.onRevealFile = [this](const QUrl& url) {
            calls.push_back("reveal");
            revealed = url;
        };
        actions.onDismiss = [this] { calls.push_back("dismiss"); };
        card =
            std::make_unique<QuickOverlayCardView>(payload, std::move(dragFile), model, actions, scheduler);
        card->resize(356, 256);
        card->show();
        return *card;
    }

    std::vector<QString> titles() const {
        std::vector<QString> result;
        for (const auto* button : card->actionButtons())
            result.push_back(button->title());
        return result;
    }

    testing::ManualScheduler scheduler;
    QuickOverlayTimerModel model{scheduler};
    std::unique_ptr<QuickOverlayCardView> card;
    std::vector<std::string> calls;
    QUrl revealed;
    bool saveSucceeds = true;
};

TEST_F(QuickOverlayCardViewTest, AScreenshotCardHasFiveButtonsWithOnlyAnnotateGold) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    EXPECT_EQ(card->badgeText(), QStringLiteral("1920 \u00D7 1080"));
    ASSERT_EQ(titles(),
              (std::vector<QString>{QStringLiteral("Copy"), QStringLiteral("Annotate"), QStringLiteral("Pin"),
                                    QStringLiteral("JSON / AI"), QStringLiteral("Save")}));
    const QStringList symbols = {QStringLiteral("doc.on.doc"), QStringLiteral("pencil.and.outline"),
                                 QStringLiteral("pin"), QStringLiteral("sparkles"),
                                 QStringLiteral("square.and.arrow.down")};
    const QImage shot = card->grab().toImage();
    const auto& buttons = card->actionButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i]->title().toStdString());
        EXPECT_EQ(buttons[i]->symbolName(), symbols[qsizetype(i)]);
        // Equal shares, but never narrower than the title.
        EXPECT_GE(buttons[i]->width(), buttons[i]->sizeHint().width());
        if (i > 0) {
            EXPECT_EQ(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 5);
        }
        const bool annotate = i == 1;
        EXPECT_EQ(buttons[i]->isPrimary(), annotate);
        EXPECT_EQ(buttons[i]->contentColour(), annotate ? QColor(Qt::white) : VantTheme::inkPrimary());
        EXPECT_TRUE(pixelNear(shot, plateSample(card.get(), buttons[i]),
                              annotate ? VantTheme::warmGold() : VantTheme::alabasterElevated()));
    }
    // The row fills the card less its padding.
    EXPECT_EQ(buttons.back()->geometry().right() + 1 - buttons.front()->x(), 356 - 2 * 8 - 2 * 10);
}

TEST_F(QuickOverlayCardViewTest, ARecordingCardHasCopyFileAndAGoldRevealButton) {
    for (const auto format : {RecordingOutputFormat::mp4, RecordingOutputFormat::gif}) {
        const QString label =
            format == RecordingOutputFormat::gif ? QStringLiteral("GIF") : QStringLiteral("MP4");
        SCOPED_TRACE(label.toStdString());
        makeCard(recording(format, 75.9));
        EXPECT_EQ(card->badgeText(), label + QStringLiteral("  01:15"));
        ASSERT_EQ(titles(),
                  (std::vector<QString>{QStringLiteral("Copy File"), QStringLiteral("Reveal ") + label}));
        const auto& buttons = card->actionButtons();
        EXPECT_EQ(buttons[0]->symbolName(), QStringLiteral("doc.on.doc"));
        EXPECT_EQ(buttons[1]->symbolName(), QStringLiteral("folder"));
        EXPECT_FALSE(buttons[0]->isPrimary());
        EXPECT_TRUE(buttons[1]->isPrimary());
        EXPECT_NEAR(buttons[0]->width(), buttons[1]->width(), 1);
        EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right() - 1, 8);

        buttons[1]->click();
        EXPECT_EQ(revealed, recording().fileURL);
        // The red dot leads the badge.
        const QImage shot = card->grab().toImage();
        const QPoint preview = card->thumbnail()->mapTo(card.get(), QPoint(0, 0));
        EXPECT_TRUE(pixelNear(shot, QPointF(preview) + QPointF(18, 19), VantTheme::recordCrimson(), 12));
    }
}

TEST_F(QuickOverlayCardViewTest, CopyShowsCopiedInEmeraldForOnePointTwoSecondsFromTheFirstPress) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    QuickOverlayActionButton* copy = card->actionButtons()[0];
    copy->click();
    EXPECT_EQ(calls, std::vector<std::string>{"copy"});
    EXPECT_TRUE(card->copiedFeedback());
    EXPECT_EQ(copy->title(), QStringLiteral("Copied"));
    EXPECT_EQ(copy->symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(copy->contentColour(), VantTheme::successEmerald());
    EXPECT_EQ(copy->fillColour(), VantTheme::alabasterElevated());

    scheduler.advance(Millis(600));
    copy->click(); // does not stretch the flash
    scheduler.advance(Millis(599));
    EXPECT_EQ(copy->title(), QStringLiteral("Copied"));
    scheduler.advance(Millis(1));
    EXPECT_FALSE(card->copiedFeedback());
    EXPECT_EQ(copy->title(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->symbolName(), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(copy->contentColour(), VantTheme::inkPrimary());
}

TEST_F(QuickOverlayCardViewTest, ARecordingsCopiedStaysUntilTheCardCloses) {
    makeCard(recording());
    card->actionButtons()[0]->click();
    scheduler.advance(Millis(30000));
    EXPECT_EQ(card->actionButtons()[0]->title(), QStringLiteral("Copied"));
}

TEST_F(QuickOverlayCardViewTest, SavedShowsOnlyWhenTheSaveSucceeded) {
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        saveSucceeds = succeeds;
        calls.clear();
        makeCard(QuickOverlayScreenshot{testing::solidCapture()});
        QuickOverlayActionButton* save = card->actionButtons()[4];
        save->click();
        EXPECT_EQ(calls, std::vector<std::string>{"save"});
        EXPECT_EQ(card->savedFeedback(), succeeds);
        EXPECT_EQ(save->title(), succeeds ? QStringLiteral("Saved") : QStringLiteral("Save"));
        scheduler.advance(Millis(1200));
        EXPECT_EQ(save->title(), QStringLiteral("Save"));
        EXPECT_EQ(save->symbolName(), QStringLiteral("square.and.arrow.down"));
    }
}

TEST_F(QuickOverlayCardViewTest, OtherButtonsCallTheirActions) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    for (const size_t i : {1u, 2u, 3u})
        card->actionButtons()[i]->click();
    EXPECT_EQ(card->dismissButton()->toolTip(), QStringLiteral("Dismiss"));
    card->dismissButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"annotate", "pin", "askAI", "dismiss"}));
}

TEST_F(QuickOverlayCardViewTest, PointerOnTheCardHoldsTheBarWhichThenGoesOnFromTheSameWidth) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    const double fullWidth = card->progressBarRect().width();
    EXPECT_DOUBLE_EQ(fullWidth, card->cardRect().width());
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 20);
    sendEnter(card.get());
    const double heldWidth = card->progressBarRect().width();
    EXPECT_LT(heldWidth, fullWidth);
    scheduler.advance(QuickOverlayTimerModel::tickInterval * 40);
    EXPECT_DOUBLE_EQ(card->progressBarRect().width(), heldWidth);

    sendLeave(card.get());
    scheduler.advance(QuickOverlayTimerModel::tickInterval);
    EXPECT_NEAR(card->progressBarRect().width(), heldWidth - fullWidth * 0.05 / 3.0, 1e-6);

    // Painted in gold along the card's bottom edge.
    const QRectF bar = card->progressBarRect();
    QColor expected = VantTheme::warmGold();
    const QColor surface = VantTheme::alabasterSurface();
    expected.setRgbF(0.65f * expected.redF() + 0.35f * surface.redF(),
                     0.65f * expected.greenF() + 0.35f * surface.greenF(),
                     0.65f * expected.blueF() + 0.35f * surface.blueF());
    const QImage shot = card->grab().toImage();
    EXPECT_TRUE(pixelNear(shot, QPointF(bar.center().x(), bar.top() + 0.5), expected, 3));
    EXPECT_TRUE(pixelNear(shot, QPointF(bar.right() + 20, bar.top() + 0.5), surface, 3));
}

TEST_F(QuickOverlayCardViewTest, WithoutAutoDismissThereIsNoBarAndTheCardIsShorter) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()}, true);
    const double withBar = card->cardRect().height();
    makeCard(QuickOverlayScreenshot{testing::solidCapture()}, false);
    EXPECT_TRUE(card->progressBarRect().isEmpty());
    EXPECT_DOUBLE_EQ(card->cardRect().height(), withBar - 2.5);
    EXPECT_LT(card->cardRect().height(), 240.0);
}

TEST_F(QuickOverlayCardViewTest, HoveringThePreviewTurnsItsOutlineGold) {
    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    QWidget* previewArea = card->thumbnail()->parentWidget();
    const QPointF topMiddle = QPointF(previewArea->mapTo(card.get(), QPoint(previewArea->width() / 2, 0)));
    EXPECT_TRUE(pixelNear(card->grab().toImage(), topMiddle, VantTheme::hairlineBorder()));

    sendEnter(previewArea);
    EXPECT_TRUE(card->isThumbnailHovered());
    EXPECT_TRUE(pixelNear(card->grab().toImage(), topMiddle, VantTheme::warmGold()));
    sendLeave(previewArea);
    EXPECT_FALSE(card->isThumbnailHovered());
}

TEST_F(QuickOverlayCardViewTest, TheDragHintShowsOnlyWhileTheCardHasADragFile) {
    const QUrl dragFile = QUrl::fromLocalFile(QStringLiteral("/tmp/Vantorell-Screenshot.png"));
    const QColor pictureBlue(40, 90, 160);
    makeCard(QuickOverlayScreenshot{testing::solidCapture()}, true, dragFile);
    QWidget* previewArea = card->thumbnail()->parentWidget();
    // On the hint's row across the picture's middle: the hint's plate or text, else the picture.
    const QPointF onHint =
        QPointF(previewArea->mapTo(card.get(), QPoint(previewArea->width() / 2, previewArea->height() - 16)));
    EXPECT_FALSE(pixelNear(card->grab().toImage(), onHint, pictureBlue, 12));

    card->setDragFileURL(std::nullopt);
    EXPECT_TRUE(pixelNear(card->grab().toImage(), onHint, pictureBlue, 12))
        << "a card whose drag file could not be written offers no drag";

    makeCard(QuickOverlayScreenshot{testing::solidCapture()});
    EXPECT_TRUE(pixelNear(card->grab().toImage(), onHint, pictureBlue, 12));
    card->setDragFileURL(dragFile);
    EXPECT_FALSE(pixelNear(card->grab().toImage(), onHint, pictureBlue, 12))
        << "a drag file written after the card showed brings the hint";
}

TEST(QuickOverlayCardPreviewClickTest, AnnotatesAScreenshotAndRevealsARecording) {
    QTemporaryDir root;
    testing::ManualScheduler scheduler;
    QuickOverlayDragFile::Folder folder;
    folder.path = root.path() + QStringLiteral("/drag");
    QuickOverlayController controller(
        scheduler, [] { return QGuiApplication::primaryScreen(); }, folder);

    const struct {
        const char* description;
        QuickOverlayPayload payload;
        std::string expectedCall;
        bool cardStays;
    } cases[] = {
        {"screenshot", QuickOverlayScreenshot{testing::solidCapture(320, 200)}, "annotate", false},
        {"recording", recording(), "reveal", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        std::vector<std::string> calls;
        QUrl revealed;
        QuickOverlayActions actions;
        actions.onAnnotate = [&] { calls.push_back("annotate"); };
        actions.onRevealFile = [&](const QUrl& url) {
            calls.push_back("reveal");
            revealed = url;
        };
        controller.show(testCase.payload, true, 10, actions);
        DraggableThumbnailView* thumbnail = controller.card()->thumbnail();
        QTest::mouseClick(thumbnail, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
        EXPECT_EQ(calls, std::vector<std::string>{testCase.expectedCall});
        EXPECT_EQ(controller.panel() != nullptr, testCase.cardStays);
        if (testCase.cardStays) {
            EXPECT_EQ(revealed, recording().fileURL);
        }
    }
    controller.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace vantorell
