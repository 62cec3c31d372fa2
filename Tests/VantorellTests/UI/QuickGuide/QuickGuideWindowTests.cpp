#include "Vantorell/UI/QuickGuide/QuickGuideWindowController.h"

#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/ClosingWindow.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Preferences/PermissionAccess.h"
#include "Vantorell/UI/QuickGuide/QuickGuideView.h"
#include "VantorellCore/AI/CloudExtractJSONService.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>

namespace vantorell {
namespace {

TEST(GuideFeatureCardTest, TheFourteenCardsAndFiveShortcuts) {
    struct Row {
        const char* symbol;
        const char* title;
        const char* tag;
    };
    const Row rows[] = {
        {"crop", "Area, Window & Full Screen", "Ctrl+Shift+6/7/8"},
        {"arrow.up.and.down.text.horizontal", "Scrolling Capture & Stitch", "v2.1"},
        {"timer", "3s & 5s Delayed Timer", "Timer"},
        {"text.viewfinder", "Vision OCR & QR / Barcodes", "Ctrl+Shift+9"},
        {"video.fill", "MP4 & GIF Video + Audio", "Ctrl+Shift+0"},
        {"sparkles", "Cloud Extract JSON & Vision AI", "Cloud AI"},
        {"hand.draw", "Quick-Overlay & Drag-and-Drop", "1-Drag"},
        {"pin.fill", "Pin Floating on Screen", "Pin"},
        {"arrow.up.right", "Arrows, Shapes, Pen & 1-2-3 Steps", "Annotate"},
        {"sun.max.circle", "Spotlight Dimmer", "Spotlight"},
        {"wand.and.stars", "1-Click Smart Auto-Redact", "Privacy"},
        {"eyedropper", "Pixel Ruler & Color Loupe", "Precision"},
        {"sparkles.rectangle.stack", "Background Beautifier", "Beautify"},
        {"clock.arrow.circlepath", "Capture History Shelf (Last 15)", "History"},
    };
    const std::vector<GuideFeatureCard> cards =
        GuideFeatureCard::builtInCards(QStringLiteral("example.test"));
    ASSERT_EQ(cards.size(), std::size(rows));
    std::set<QUuid> ids;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(cards[i].symbol, QString::fromUtf8(rows[i].symbol));
        EXPECT_TRUE(SymbolIcon::isKnown(cards[i].symbol));
        EXPECT_EQ(cards[i].title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(cards[i].tag, QString::fromUtf8(rows[i].tag));
        EXPECT_FALSE(cards[i].description.isEmpty());
        ids.insert(cards[i].id);
    }
    EXPECT_EQ(ids.size(), cards.size());
    EXPECT_EQ(cards[5].description,
              QStringLiteral(
                  "Turn any capture or scrolled page into clean structured JSON via example.test\u2014no "
                  "local Ollama setup needed (optional Ollama / LM Studio also supported)."));
    EXPECT_EQ(cards[0].description, QStringLiteral("Snap a custom region, hover-pick any window with native "
                                                   "shadows, or grab your full Retina screen in one click."));
    EXPECT_NE(GuideFeatureCard::builtInCards({})[0].id, cards[0].id) << "new identities every time";

    const std::vector<GuideShortcut> shortcuts = GuideShortcut::globalHotkeys();
    const std::pair<const char*, const char*> expected[] = {
        {"Capture Area", "Ctrl+Shift+6"}, {"Window", "Ctrl+Shift+7"},       {"Full Screen", "Ctrl+Shift+8"},
        {"OCR / QR", "Ctrl+Shift+9"},     {"Record Video", "Ctrl+Shift+0"},
    };
    ASSERT_EQ(shortcuts.size(), std::size(expected));
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        EXPECT_EQ(shortcuts[i].label, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(shortcuts[i].keys, QString::fromUtf8(expected[i].second));
    }
}

TEST(GuideFeatureCardViewTest, LongTextGrowsTheCardAndNoTagShowsNoCapsule) {
    GuideFeatureCard card{QUuid::createUuid(), QStringLiteral("timer"), QStringLiteral("Short"),
                          QStringLiteral("One line."), std::nullopt};
    std::unique_ptr<QWidget> plain(QuickGuideView::featureCardView(card));
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("tag")), nullptr);
    EXPECT_EQ(plain->minimumHeight(), QuickGuideView::minimumCardHeight);
    EXPECT_LE(plain->heightForWidth(380), QuickGuideView::minimumCardHeight);

    card.tag = QStringLiteral("Tag");
    card.description = QString(QStringLiteral("A description that keeps going and going. ")).repeated(8);
    std::unique_ptr<QWidget> tall(QuickGuideView::featureCardView(card));
    EXPECT_NE(tall->findChild<QLabel*>(QStringLiteral("tag")), nullptr);
    tall->resize(380, 86);
    tall->show();
    tall->resize(380, tall->heightForWidth(380));
    EXPECT_GT(tall->heightForWidth(380), QuickGuideView::minimumCardHeight);
    const QLabel* description = tall->findChild<QLabel*>(QStringLiteral("description"));
    ASSERT_NE(description, nullptr);
    EXPECT_GE(description->height(), description->heightForWidth(description->width())) << "never cut off";
}

class QuickGuideWindowTest : public ::testing::Test {
protected:
    QuickGuideWindowTest() {
        permissions = {
            [this] {
                ++probes;
                return screenGranted;
            },
            [this] { return accessibilityGranted; },
            [this] { opened << QStringLiteral("screen"); },
            [this] { opened << QStringLiteral("accessibility"); },
        };
        controller = std::make_unique<QuickGuideWindowController>(preferences, permissions, &activation);
    }

    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    AppActivationNotifier activation;
    bool screenGranted = true;
    bool accessibilityGranted = true;
    int probes = 0;
    QStringList opened;
    PermissionAccess permissions;
    std::unique_ptr<QuickGuideWindowController> controller;
};

TEST_F(QuickGuideWindowTest, ShowWhileOpenKeepsTheWindowWhereItIs) {
    controller->show();
    ClosingWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantorell v2.1 \u2014 Quick-Start & Features Guide"));
    // 820 x 740 where the screen has room; this test screen (800 x 600) is lower, so the view is
    // shortened to fit it with the title bar.
    const QRect placed =
        quickGuideWindowContent(window->screen()->availableGeometry(), window->menuBarHeight());
    EXPECT_EQ(window->geometry(), placed);
    EXPECT_EQ(controller->view()->size(), QSize(820, placed.height() - window->menuBarHeight()));
    // At its least height the header and the footer are still laid out whole.
    EXPECT_LE(controller->view()->layout()->minimumSize().height(), QuickGuideView::minimumViewHeight);
    EXPECT_EQ(controller->view()->featureCards().size(), 14u);
    window->move(7, 9);
    const QPoint moved = window->pos();
    window->showMinimized();
    controller->show();
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(QuickGuideWindowTest, GetStartedOrCloseEndsTheWindowAndTheNextShowBuildsANewOne) {
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton);
        controller->show();
        ClosingWindow* window = controller->window();
        ASSERT_NE(window, nullptr);
        if (byButton)
            QTest::mouseClick(controller->view()->getStartedButton(), Qt::LeftButton);
        else
            window->close();
        EXPECT_EQ(controller->window(), nullptr);
        screenGranted = !screenGranted;
        const int before = probes;
        controller->show();
        EXPECT_NE(controller->window(), window);
        EXPECT_GT(probes, before);
        EXPECT_EQ(controller->view()->hasScreenPermission(), screenGranted);
        controller->window()->close();
    }
}

TEST_F(QuickGuideWindowTest, TheStartupCheckboxIsTheInverseOfTheSettingAndStoresAtOnce) {
    controller->show();
    QCheckBox* box = controller->view()->startupCheckBox();
    EXPECT_EQ(box->text(), QStringLiteral("Do not show on startup"));
    EXPECT_TRUE(preferences.showQuickGuideOnStartup());
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_FALSE(preferences.showQuickGuideOnStartup());
    EXPECT_EQ(settings->values().value(QStringLiteral("vantorell.showQuickGuideOnStartup")), false);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(preferences.showQuickGuideOnStartup());
    EXPECT_EQ(settings->values().value(QStringLiteral("vantorell.showQuickGuideOnStartup")), true);
}

TEST_F(QuickGuideWindowTest, CardsChangeOnlyOnActivationOrRefreshStatus) {
    controller->show();
    QuickGuideView* view = controller->view();
    PermissionBadgeCard* screen = view->screenCard();
    const auto expectGranted = [&](bool granted) {
        EXPECT_EQ(screen->symbolName(), granted ? QStringLiteral("checkmark.shield.fill")
                                                : QStringLiteral("exclamationmark.shield.fill"));
        EXPECT_EQ(screen->badgeText(), granted ? QStringLiteral("GRANTED") : QStringLiteral("NEEDED"));
        EXPECT_EQ(screen->subtitle(), granted ? QStringLiteral("Ready for captures, OCR & video")
                                              : QStringLiteral("Required for all screen captures"));
        QColor outline = VantTheme::successEmerald();
        outline.setAlphaF(0.42f);
        EXPECT_EQ(screen->outline(), granted ? outline : VantTheme::warmGold());
        EXPECT_TRUE(screen->button()->isVisibleTo(view));
        const auto* shield = screen->findChild<SymbolView*>();
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->symbolName(), screen->symbolName());
        EXPECT_TRUE(shield->isVisibleTo(view)) << "the shield is drawn";
    };
    expectGranted(true);

    screenGranted = false;
    expectGranted(true);
    emit activation.activated();
    expectGranted(false);

    screenGranted = true;
    expectGranted(false);
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    expectGranted(true);

    accessibilityGranted = false;
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(view->accessibilityCard()->badgeText(), QStringLiteral("NEEDED"));
    EXPECT_EQ(view->accessibilityCard()->subtitle(),
              QStringLiteral("Needed for Auto-Scroll & Keystroke HUD"));

    QTest::mouseClick(screen->button(), Qt::LeftButton);
    QTest::mouseClick(view->accessibilityCard()->button(), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("screen"), QStringLiteral("accessibility")}));
    EXPECT_NE(controller->window(), nullptr) << "the settings buttons leave the guide open";
}

// X11 has no permission settings: the guide offers no button that could only do nothing.
TEST_F(QuickGuideWindowTest, WithoutSettingsToOpenNoButtonOffersThem) {
    const PermissionAccess system = PermissionAccess::system();
    EXPECT_FALSE(system.openScreenRecordingSettings);
    EXPECT_FALSE(system.openAccessibilitySettings);

    permissions.openScreenRecordingSettings = {};
    permissions.openAccessibilitySettings = {};
    controller = std::make_unique<QuickGuideWindowController>(preferences, permissions, &activation);
    controller->show();
    QuickGuideView* view = controller->view();
    EXPECT_FALSE(view->screenCard()->button()->isVisibleTo(view));
    EXPECT_FALSE(view->accessibilityCard()->button()->isVisibleTo(view));
    EXPECT_FALSE(view->refreshButton()->isVisibleTo(view));
    EXPECT_EQ(view->screenCard()->badgeText(), QStringLiteral("GRANTED"));
    EXPECT_TRUE(view->getStartedButton()->isVisibleTo(view));
}

TEST_F(QuickGuideWindowTest, TheCloudCardNamesTheConfiguredHost) {
    controller->show();
    const QString host = CloudExtractJSONService::defaultEndpoint().host();
    ASSERT_FALSE(host.isEmpty());
    EXPECT_TRUE(controller->view()->featureCards().at(5).description.contains(QStringLiteral(" via ") + host +
                                                                              QStringLiteral("\u2014no ")));
}

} // namespace
} // namespace vantorell
