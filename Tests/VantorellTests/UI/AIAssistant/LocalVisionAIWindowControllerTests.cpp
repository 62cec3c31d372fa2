#include "Vantorell/UI/AIAssistant/LocalVisionAIWindowController.h"

#include "AIAssistantTestSupport.h"
#include "Vantorell/UI/AIAssistant/AIPresetButton.h"
#include "Vantorell/UI/AIAssistant/AIResultPanel.h"
#include "Vantorell/UI/Common/DaylightButton.h"

#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::waitUntil;
using ResultState = LocalVisionAIViewModel::ResultState;

class LocalVisionAIWindowControllerTest : public testing::AIAssistantServers, public ::testing::Test {
protected:
    void show(const QImage& screenshot) { controller.show(screenshot, callbacks()); }

    // Lets deferred deletions of closed windows happen.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    LocalVisionAIWindowController controller{cloudEndpoint(), preferences, scheduler};
};

TEST_F(LocalVisionAIWindowControllerTest, OpensATitledResizableWindowWithoutMinimise) {
    show(image);
    QWidget* window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Vantorell AI \u2014 Extract JSON & Vision");
    // 580 x 580 where the screen has room; this test screen (800 x 600) is too low for that.
    EXPECT_EQ(window->width(), 580);
    EXPECT_EQ(window->geometry(), aiWindowContent(window->screen()->availableGeometry(), 0));
    const QSize smallest = window->minimumSizeHint();
    EXPECT_GE(smallest.width(), 500);
    EXPECT_GE(smallest.height(), 480);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(controller.view()->model()->image(), image);
}

// The window keeps the size it opened with as the header, the result and the footer change.
TEST_F(LocalVisionAIWindowControllerTest, TheWindowKeepsItsWidthAcrossEveryState) {
    preferences.setLocalAIEndpoint(testing::LoopbackHttpServer::closedPortURL().toString());
    show(image);
    QWidget* window = controller.window();
    LocalVisionAIView* view = controller.view();
    AIResultPanel* panel = view->resultPanel();
    const int width = window->width();
    ASSERT_EQ(width, 580);
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"typed question", [&] { QTest::keyClicks(view->promptField(), QStringLiteral("What is this?")); }},
        {"local error",
         [&] {
             QTest::keyClick(view->promptField(), Qt::Key_Return);
             ASSERT_TRUE(finishRun(*view->model()));
             ASSERT_EQ(panel->shownState(), ResultState::error);
         }},
        {"cloud answer",
         [&] {
             QTest::mouseClick(panel->useCloudButton(), Qt::LeftButton);
             ASSERT_TRUE(finishRun(*view->model()));
             ASSERT_EQ(panel->shownState(), ResultState::answer);
         }},
        {"local error again",
         [&] {
             QTest::mouseClick(view->presetButtons().at(2), Qt::LeftButton);
             ASSERT_TRUE(finishRun(*view->model()));
         }},
        {"cloud error",
         [&] {
             cloud.reply(500, "{}");
             QTest::mouseClick(panel->useCloudButton(), Qt::LeftButton);
             ASSERT_TRUE(finishRun(*view->model()));
             ASSERT_TRUE(panel->showsCloudErrorCard());
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(window->width(), width);
        EXPECT_LE(window->minimumSizeHint().width(), width);
    }
}

TEST_F(LocalVisionAIWindowControllerTest, OpeningAgainReplacesTheWindowWithFreshState) {
    show(image);
    QPointer<QWidget> first = controller.window();
    LocalVisionAIView* view = controller.view();
    QTest::keyClicks(view->promptField(), QStringLiteral("What is this?"));
    QTest::keyClick(view->promptField(), Qt::Key_Return);
    ASSERT_TRUE(finishRun(*view->model()));
    ASSERT_EQ(view->model()->responseText(), "A red square.");

    QImage second(16, 16, QImage::Format_RGB32);
    second.fill(Qt::blue);
    show(second);
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(controller.window());
    const auto& model = *controller.view()->model();
    EXPECT_EQ(model.image(), second);
    EXPECT_EQ(model.selectedPreset(), LocalAIPreset::extractStructuredJSON);
    EXPECT_EQ(model.customPrompt(), "");
    EXPECT_EQ(model.responseText(), "");
    EXPECT_TRUE(model.activeModeIsCloud());
    EXPECT_EQ(controller.view()->promptField()->text(), "");
    EXPECT_EQ(controller.view()->resultPanel()->shownState(), ResultState::empty);
}

TEST_F(LocalVisionAIWindowControllerTest, ACloudAnswerArrivingAfterTheWindowClosedIsStillCopied) {
    cloud.neverAnswer();
    show(image);
    QTest::mouseClick(controller.view()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !cloud.requests().isEmpty(); }));

    controller.window()->close();
    settle();
    EXPECT_FALSE(controller.window());

    const QByteArray body = R"({"json":" {\"late\":true} ","remaining":1,"limit":25})";
    cloud.sendOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(waitUntil([&] { return !copiedJSON.isEmpty(); }));
    EXPECT_EQ(copiedJSON, QStringList{"{\"late\":true}"});
    // The flash's reset runs against the closed window's state without harm.
    scheduler.advance(LocalVisionAIViewModel::cloudCopiedFlashDuration);
}

} // namespace
} // namespace vantorell
