#include "Vantorell/UI/Toast/ToastController.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Toast/ToastBannerView.h"

#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::pixelNear;

QColor blend(const QColor& under, const QColor& over, double weight) {
    const auto channel = [&](int a, int b) { return int(std::lround(a * (1.0 - weight) + b * weight)); };
    return QColor(channel(under.red(), over.red()), channel(under.green(), over.green()),
                  channel(under.blue(), over.blue()));
}

class ToastControllerTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    bool isShown(const QPointer<FloatingPanel>& panel) const { return panel && panel->isVisible(); }

    testing::ManualScheduler scheduler;
    ToastController toasts{scheduler};
};

TEST_F(ToastControllerTest, NewToastReplacesTheOldAtOnceAndLivesItsOwnDuration) {
    toasts.show(QStringLiteral("Copied to Clipboard"), std::nullopt, QStringLiteral("checkmark.circle.fill"),
                false, 2.8);
    QPointer<FloatingPanel> first = toasts.panel();
    ASSERT_TRUE(isShown(first));

    scheduler.advance(2700ms);
    toasts.show(QStringLiteral("Saved"), QStringLiteral("shot.png"), QStringLiteral("checkmark.circle.fill"),
                false, 2.2);
    QPointer<FloatingPanel> second = toasts.panel();
    EXPECT_FALSE(isShown(first));
    ASSERT_TRUE(isShown(second));

    scheduler.advance(200ms); // past the first toast's deadline
    EXPECT_TRUE(isShown(second));
    scheduler.advance(1999ms);
    EXPECT_TRUE(isShown(second));
    scheduler.advance(1ms);
    EXPECT_FALSE(isShown(second));
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ToastControllerTest, ActionHidesTheBannerFirstAndCancelsTheDeadline) {
    std::vector<QString> events;
    toasts.show(QStringLiteral("Saved Screenshot"), QStringLiteral("shot.png"),
                QStringLiteral("checkmark.circle.fill"), false, 3.5, QStringLiteral("Reveal"), [&] {
                    events.push_back(toasts.panel() ? QStringLiteral("action while shown")
                                                    : QStringLiteral("action after hide"));
                });
    QPointer<FloatingPanel> panel = toasts.panel();
    DaylightButton* button = toasts.bannerView()->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), QStringLiteral("Reveal"));

    button->click();
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("action after hide")});
    EXPECT_FALSE(isShown(panel));
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A later banner is not touched by the first one's deadline.
    toasts.show(QStringLiteral("Next"), std::nullopt, QStringLiteral("xmark"), false, 10);
    scheduler.advance(3600ms);
    EXPECT_NE(toasts.panel(), nullptr);
}

TEST_F(ToastControllerTest, ActionTitleWithoutActionOnlyHides) {
    toasts.show(QStringLiteral("Permission Needed"), std::nullopt, QStringLiteral("lock.shield"), true, 5.5,
                QStringLiteral("Settings"));
    ASSERT_NE(toasts.bannerView()->actionButton(), nullptr);
    toasts.bannerView()->actionButton()->click();
    EXPECT_EQ(toasts.panel(), nullptr);
}

TEST_F(ToastControllerTest, HideWhenHiddenDoesNothing) {
    toasts.hide();
    toasts.show(QStringLiteral("A"), std::nullopt, QStringLiteral("xmark"), false, 1);
    toasts.hide();
    toasts.hide();
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ToastControllerTest, PanelFloatsWithoutTakingFocusAtTheTopOfThePointerScreen) {
    toasts.show(QStringLiteral("Copied"), std::nullopt, QStringLiteral("doc.on.doc"), false, 2.8);
    FloatingPanel* panel = toasts.panel();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(), PanelPlacement::toast(available));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}

TEST_F(ToastControllerTest, EmptySubtitleGivesATitleOnlyBannerWithTheIconCentred) {
    toasts.show(QStringLiteral("Copied to Clipboard"), QStringLiteral(""),
                QStringLiteral("checkmark.circle.fill"), false, 2.8);
    ToastBannerView* titleOnly = toasts.bannerView();
    ASSERT_NE(titleOnly, nullptr);
    EXPECT_EQ(titleOnly->subtitleLabel(), nullptr);
    const QRectF singleCard = titleOnly->cardRect();
    const QRect icon = titleOnly->symbolView()->geometry();
    EXPECT_NEAR(icon.center().y() + 0.5, singleCard.center().y(), 1.0);
    EXPECT_NEAR(singleCard.center().y(), 37.0, 1.0); // centred in the 74-high panel

    toasts.show(QStringLiteral("Copied to Clipboard"), QStringLiteral("1280 × 800"),
                QStringLiteral("checkmark.circle.fill"), false, 2.8);
    ASSERT_NE(toasts.bannerView()->subtitleLabel(), nullptr);
    EXPECT_GT(toasts.bannerView()->cardRect().height(), singleCard.height());
    EXPECT_LE(toasts.bannerView()->cardRect().height(), 62.0);
}

// The banner widens for its text, up to the screen's width; a text from outside can be longer still.
// The title is cut at its tail; the subtitle, often a path, in its middle so that both ends show.
TEST_F(ToastControllerTest, TextWiderThanTheScreenIsCutTitleAtTheTailSubtitleInTheMiddle) {
    const QString longTitle =
        QStringLiteral("A title far too long to fit on one line of a banner this narrow ").repeated(6);
    toasts.show(longTitle, longTitle, QStringLiteral("xmark"), false, 2.8);
    const QString shown = toasts.bannerView()->titleLabel()->displayedText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(longTitle.startsWith(shown.chopped(1)));

    const QString folder = QStringLiteral("/home/user/") +
                           QStringLiteral("a-rather-long-folder-name/").repeated(12) +
                           QStringLiteral("Screenshots-that-failed");
    toasts.show(QStringLiteral("Save Failed"), folder, QStringLiteral("xmark"), true, 2.8);
    const QString path = toasts.bannerView()->subtitleLabel()->displayedText();
    const qsizetype cut = path.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << path.toStdString();
    EXPECT_TRUE(folder.startsWith(path.left(cut)));
    EXPECT_TRUE(path.endsWith(QStringLiteral("Screenshots-that-failed"))) << path.toStdString();
}

// Recognised text may stack thousands of combining marks on one letter; the banner shows a
// readable stack and keeps the text whole.
TEST_F(ToastControllerTest, ALetterUnderThousandsOfMarksIsShownWithAFew) {
    const QString text = QStringLiteral("Z") + QString(190'000, QChar(0x0336)) + QStringLiteral(" end");
    toasts.show(QStringLiteral("Copied 1 line"), text, QStringLiteral("doc.on.clipboard"), false, 2.8);
    const ElidedLabel* subtitle = toasts.bannerView()->subtitleLabel();
    EXPECT_TRUE(subtitle->text() == text);
    const QString shown = subtitle->displayedText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Z") + QString(32, QChar(0x0336)) + QStringLiteral(" ")))
        << shown.size();
    EXPECT_LE(shown.size(), 40);
}

// Render checks: the card's fill, the icon's colour, the outline's hue and the shadow below.
TEST_F(ToastControllerTest, ErrorAndNormalBannersRenderTheirColours) {
    for (const bool isError : {false, true}) {
        SCOPED_TRACE(isError ? "error" : "normal");
        toasts.show(QStringLiteral("Capture Failed"), QStringLiteral("Something went wrong"),
                    QStringLiteral("checkmark.circle.fill"), isError, 2.8);
        ToastBannerView* banner = toasts.bannerView();
        EXPECT_EQ(banner->symbolView()->symbolName(), QStringLiteral("checkmark.circle.fill"));
        const QImage image = toasts.panel()->grab().toImage();
        testing::saveArtefact(image,
                              isError ? QStringLiteral("toast-error.png") : QStringLiteral("toast.png"));

        const QRectF card = banner->cardRect();
        EXPECT_TRUE(pixelNear(image, {card.right() - 20, card.center().y()}, VantTheme::alabasterElevated()));
        const QPoint iconOrigin = banner->symbolView()->mapTo(toasts.panel(), QPoint(0, 0));
        // (10, 4) of the 20-pixel symbol lies in the solid part of the disc.
        EXPECT_TRUE(pixelNear(image, QPointF(iconOrigin + QPoint(10, 4)),
                              isError ? VantTheme::recordCrimson() : VantTheme::warmGold()));
        // The one-pixel outline straddles the card's edge: the pixel row just inside is half outline.
        const QColor outline = isError ? VantTheme::recordCrimson() : VantTheme::hairlineBorder();
        const double weight = 0.5 * (isError ? 0.45 : 1.0);
        EXPECT_TRUE(pixelNear(image, {card.center().x(), card.top()},
                              blend(VantTheme::alabasterElevated(), outline, weight), 3));
        const int below = image.pixelColor(QPoint(int(card.center().x()), int(card.bottom()) + 3)).alpha();
        const int above = image.pixelColor(QPoint(int(card.center().x()), int(card.top()) - 3)).alpha();
        EXPECT_GT(below, above);
    }
}

} // namespace
} // namespace vantorell
