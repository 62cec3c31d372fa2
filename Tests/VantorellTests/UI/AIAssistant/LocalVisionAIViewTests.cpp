#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"

#include "AIAssistantTestSupport.h"
#include "Vantorell/UI/AIAssistant/AIPresetButton.h"
#include "Vantorell/UI/AIAssistant/AIResultPanel.h"
#include "Vantorell/UI/Common/ActivitySpinner.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/SymbolIcon.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using ResultState = LocalVisionAIViewModel::ResultState;

class LocalVisionAIViewTest : public testing::AIAssistantServers, public ::testing::Test {
protected:
    std::unique_ptr<LocalVisionAIView> makeView() {
        auto view = std::make_unique<LocalVisionAIView>(makeModel());
        view->resize(580, 580);
        view->show();
        return view;
    }

    static void typeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    static QStringList presetTitles(const LocalVisionAIView& view) {
        QStringList titles;
        for (const AIPresetButton* button : view.presetButtons())
            titles << displayName(button->preset()) + (button->isSelectedLook() ? "*" : "") +
                          (button->hasCloudBadge() ? " [Cloud]" : "");
        return titles;
    }
};

TEST_F(LocalVisionAIViewTest, AFreshWindowShowsTheCloudLookAndTheEmptyState) {
    const auto view = makeView();
    EXPECT_TRUE(view->showsCloudHeader());
    EXPECT_EQ(view->headerTitle()->text(), "Cloud JSON Extraction (No Setup Required)");
    EXPECT_EQ(view->headerBadge()->text(), "127.0.0.1  \u2022  Gemini 3.5 Flash-Lite");
    EXPECT_EQ(view->gearButton()->toolTip(), "Configure Optional Local Ollama / LM Studio Settings");
    EXPECT_EQ(presetTitles(*view),
              (QStringList{"Extract JSON* [Cloud]", "Describe / Alt-Text", "Write Bug Report"}));
    EXPECT_EQ(view->promptField()->placeholderText(),
              "Or ask a custom question via local Ollama / LM Studio\u2026");
    EXPECT_EQ(view->primaryButton()->label(), "Extract JSON");
    EXPECT_EQ(view->resultPanel()->shownState(), ResultState::empty);
    EXPECT_EQ(view->resultPanel()->emptyFootnote()->text(),
              "Powered by 127.0.0.1 \u2022 No local Ollama install needed.");
    EXPECT_EQ(view->footerLabel()->text(), "Endpoint: 127.0.0.1/api/vantorell/extract-json");
    EXPECT_EQ(view->copyButton()->label(), "Copy Markdown");
    EXPECT_EQ(view->copyButton()->symbol(), "doc.on.doc");
    EXPECT_FALSE(view->copyButton()->isEnabled());
    // Every fixed text of the window fits whole at the smallest window size.
    view->resize(500, 480);
    QCoreApplication::processEvents();
    for (const AIPresetButton* button : view->presetButtons())
        EXPECT_GE(button->width(), button->sizeHint().width()) << displayName(button->preset()).toStdString();
    EXPECT_GE(view->headerTitle()->width(), view->headerTitle()->sizeHint().width());
}

TEST_F(LocalVisionAIViewTest, TypingAQuestionSwitchesToTheLocalLookAndClearingItSwitchesBack) {
    const auto view = makeView();
    typeInto(view->promptField(), QStringLiteral("What is this?"));
    EXPECT_EQ(view->model()->customPrompt(), "What is this?");
    EXPECT_EQ(view->primaryButton()->label(), "Ask Local");
    EXPECT_FALSE(view->showsCloudHeader());
    EXPECT_EQ(view->headerTitle()->text(), "Local Vision AI (Optional On-Device)");
    EXPECT_EQ(view->headerBadge()->text(), "Ollama  \u2022  llava");
    EXPECT_EQ(view->localEndpointLabel()->text(), localEndpoint());
    // The typed question runs instead of the preset, so the preset is not shown as chosen.
    EXPECT_EQ(presetTitles(*view),
              (QStringList{"Extract JSON [Cloud]", "Describe / Alt-Text", "Write Bug Report"}));

    typeInto(view->promptField(), QStringLiteral("  "));
    EXPECT_EQ(view->primaryButton()->label(), "Extract JSON");
    EXPECT_TRUE(view->showsCloudHeader());
    EXPECT_TRUE(view->presetButtons().first()->isSelectedLook());
}

// Header, preset highlight and result panel always speak of the same mode, and the copy button is
// only usable when there is an answer to copy.
TEST_F(LocalVisionAIViewTest, TheWindowShowsOneModeAtATimeAndCopiesOnlyAnAnswer) {
    struct Case {
        const char* name;
        bool cloudRun;
        std::function<void(testing::LoopbackHttpServer&)> serve;
        ResultState state;
    };
    const Case cases[] = {
        {"cloud loading", true, [](auto& s) { s.neverAnswer(); }, ResultState::loading},
        {"cloud error", true, [](auto& s) { s.reply(500, "{}"); }, ResultState::error},
        {"local loading", false, [](auto& s) { s.neverAnswer(); }, ResultState::loading},
        {"local error", false, [](auto& s) { s.reply(404, R"({"error":"model \"llava\" not found"})"); },
         ResultState::error},
        {"local answer", false, {}, ResultState::answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& server = c.cloudRun ? cloud : local;
        if (c.serve)
            c.serve(server);
        const auto view = makeView();
        QTest::mouseClick(view->presetButtons().at(c.cloudRun ? 0 : 1), Qt::LeftButton);
        if (c.state == ResultState::loading)
            ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
        else
            ASSERT_TRUE(finishRun(*view->model()));
        ASSERT_EQ(view->resultPanel()->shownState(), c.state);

        // A question typed meanwhile does not change what the window says it is showing.
        QTest::keyClicks(view->promptField(), QStringLiteral("What is this?"));
        EXPECT_EQ(view->showsCloudHeader(), c.cloudRun);
        const QStringList highlighted =
            c.cloudRun ? QStringList{"Extract JSON* [Cloud]", "Describe / Alt-Text", "Write Bug Report"}
                       : QStringList{"Extract JSON [Cloud]", "Describe / Alt-Text*", "Write Bug Report"};
        EXPECT_EQ(presetTitles(*view), highlighted);
        if (c.state == ResultState::error) {
            EXPECT_EQ(view->resultPanel()->showsCloudErrorCard(), c.cloudRun);
        }
        if (c.state == ResultState::loading) {
            EXPECT_EQ(view->primaryButton()->label(), c.cloudRun ? "Extract JSON" : "Ask Local");
        }
        EXPECT_EQ(view->copyButton()->isEnabled(), c.state == ResultState::answer);

        scheduler.advance(LocalVisionAIService::requestTimeout);
        ASSERT_TRUE(finishRun(*view->model()));
        server.reply(200, c.cloudRun ? QByteArray(R"({"json":"{}"})") : QByteArray(R"({"response":"A"})"));
    }
}

// The card's heading says what went wrong, and its help names the address and the model the run
// really used.
TEST_F(LocalVisionAIViewTest, TheLocalErrorCardNamesWhatFailedAndWhere) {
    const auto ollamaTip = [](const QString& place, const QString& model) {
        return QStringLiteral("\u2022 Ollama (") + place + QStringLiteral("):  ollama run ") + model;
    };
    const QString lmStudioTip =
        QStringLiteral("\u2022 LM Studio (%1): Load a Vision model \u2192 Enable Local Server");
    const QUrl closed = testing::LoopbackHttpServer::closedPortURL();
    const QString runnerStopped = "Local AI server returned HTTP 500: model runner has unexpectedly stopped";
    struct Case {
        const char* name;
        LocalAIProvider provider;
        QString model;
        bool answers;
        QString title;
        QString message;
        QStringList tips; // "%1" stands for host:port of the run's endpoint
    };
    const Case cases[] = {
        {"Ollama runner stopped",
         LocalAIProvider::ollama,
         "gemma3:27b",
         true,
         "Local Model Server Returned an Error",
         runnerStopped,
         {ollamaTip("%1", "gemma3:27b"), lmStudioTip.arg("port 1234")}},
        {"Ollama with a blank model",
         LocalAIProvider::ollama,
         "  ",
         true,
         "Local Model Server Returned an Error",
         runnerStopped,
         {ollamaTip("%1", "llama3.2-vision"), lmStudioTip.arg("port 1234")}},
        {"LM Studio not running",
         LocalAIProvider::lmStudio,
         "qwen2.5-vl-7b-instruct",
         false,
         "Local Model Server Not Reachable",
         "Could not connect to LM Studio at " + closed.toString() + ". " +
             setupHint(LocalAIProvider::lmStudio),
         {ollamaTip("port 11434", "llama3.2-vision"), lmStudioTip.arg("%1")}},
    };
    local.reply(500, R"({"error":"model runner has unexpectedly stopped"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.switchLocalAIProvider(c.provider);
        preferences.setLocalAIModel(c.model);
        const QUrl endpoint = c.answers ? local.url() : closed;
        preferences.setLocalAIEndpoint(endpoint.toString());
        const auto view = makeView();
        QTest::mouseClick(view->presetButtons().at(1), Qt::LeftButton);
        ASSERT_TRUE(finishRun(*view->model()));
        AIResultPanel* panel = view->resultPanel();
        ASSERT_EQ(panel->shownState(), ResultState::error);
        EXPECT_EQ(panel->errorTitle()->text(), c.title);
        EXPECT_EQ(panel->errorMessage()->text(), c.message);
        const QString place = QStringLiteral("127.0.0.1:%1").arg(endpoint.port());
        ASSERT_EQ(panel->helpLines().size(), 2);
        for (qsizetype i = 0; i < 2; ++i)
            EXPECT_EQ(panel->helpLines()[i]->text(),
                      c.tips[i].contains("%1") ? c.tips[i].arg(place) : c.tips[i]);
    }
}

TEST_F(LocalVisionAIViewTest, WhileLoadingOnlyTheGearAndThePromptFieldStayUsable) {
    struct Case {
        const char* name;
        bool cloudRun;
        QString title;
        QString subtitle;
    };
    const Case cases[] = {
        {"cloud", true, "Extracting structured JSON via 127.0.0.1\u2026",
         "Compressing screenshot & analyzing with Gemini 3.5 Flash-Lite"},
        {"local", false, "Analyzing screenshot locally via Ollama\u2026",
         "Zero cloud cost \u2022 Private on your computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& server = c.cloudRun ? cloud : local;
        server.neverAnswer();
        const auto view = makeView();
        const qsizetype before = server.requests().size();
        const qsizetype allBefore = cloud.requests().size() + local.requests().size();
        QTest::mouseClick(view->presetButtons().at(c.cloudRun ? 0 : 1), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == before + 1; }));

        for (const AIPresetButton* button : view->presetButtons())
            EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(view->primaryButton()->isEnabled());
        EXPECT_FALSE(view->copyButton()->isEnabled());
        EXPECT_TRUE(view->gearButton()->isEnabled());
        EXPECT_TRUE(view->promptField()->isEnabled());
        EXPECT_EQ(view->resultPanel()->shownState(), ResultState::loading);
        EXPECT_EQ(view->resultPanel()->loadingTitle()->text(), c.title);
        EXPECT_EQ(view->resultPanel()->loadingSubtitle()->text(), c.subtitle);
        EXPECT_TRUE(view->resultPanel()->spinner()->isSpinning());

        // Return in the field is the disabled primary button's action: no second run.
        QTest::keyClicks(view->promptField(), QStringLiteral("another question"));
        QTest::keyClick(view->promptField(), Qt::Key_Return);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(cloud.requests().size() + local.requests().size(), allBefore + 1);

        QTest::mouseClick(view->gearButton(), Qt::LeftButton);
        EXPECT_EQ(preferencesOpened, 1);
        preferencesOpened = 0;

        scheduler.advance(LocalVisionAIService::requestTimeout);
        ASSERT_TRUE(finishRun(*view->model()));
        EXPECT_EQ(view->resultPanel()->shownState(), ResultState::error);
        EXPECT_FALSE(view->resultPanel()->spinner()->isSpinning());
        server.reply(200, "{}");
    }
}

TEST_F(LocalVisionAIViewTest, TheFooterNamesTheQuotaTheEndpointOrTheLocalProvider) {
    const auto view = makeView();
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    EXPECT_EQ(view->footerLabel()->text(), "Cloud quota: 24 of 25 extractions left today");
    EXPECT_EQ(view->resultPanel()->shownState(), ResultState::answer);
    EXPECT_EQ(view->resultPanel()->answerView()->toPlainText(), "{\"title\":\"Invoice\"}");
    EXPECT_EQ(view->resultPanel()->answerView()->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(view->copyButton()->label(), "Copied JSON");
    EXPECT_EQ(view->copyButton()->symbol(), "checkmark");
    EXPECT_TRUE(view->showsCloudHeader());
    scheduler.advance(LocalVisionAIViewModel::cloudCopiedFlashDuration);
    EXPECT_EQ(view->copyButton()->label(), "Copy JSON");

    cloud.reply(200, R"({"json":"[]","remaining":3})");
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    EXPECT_EQ(view->footerLabel()->text(), "Endpoint: 127.0.0.1/api/vantorell/extract-json");

    QTest::mouseClick(view->presetButtons().at(2), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    EXPECT_EQ(view->footerLabel()->text(), "Local Endpoint: Ollama");
    EXPECT_EQ(view->resultPanel()->answerView()->toPlainText(), "A red square.");
    EXPECT_NE(view->resultPanel()->answerView()->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(view->copyButton()->label(), "Copy Markdown");
    EXPECT_TRUE(view->copyButton()->isEnabled());
    preferences.switchLocalAIProvider(LocalAIProvider::lmStudio);
    EXPECT_EQ(view->footerLabel()->text(), "Local Endpoint: LM Studio");

    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(copiedMarkdown, QStringList{"A red square."});
    EXPECT_EQ(view->copyButton()->label(), "Copied Markdown");
}

TEST_F(LocalVisionAIViewTest, TheLocalBadgeFollowsThePreferencesAsTheyChange) {
    const auto view = makeView();
    typeInto(view->promptField(), QStringLiteral("question"));
    preferences.switchLocalAIProvider(LocalAIProvider::lmStudio);
    EXPECT_EQ(view->headerBadge()->text(), "LM Studio  \u2022  " + defaultModel(LocalAIProvider::lmStudio));
    EXPECT_EQ(view->localEndpointLabel()->text(), defaultEndpoint(LocalAIProvider::lmStudio));
    preferences.setLocalAIModel(QStringLiteral("qwen2.5-vl"));
    EXPECT_EQ(view->headerBadge()->text(), "LM Studio  \u2022  qwen2.5-vl");

    // A long address stays on one line and keeps both ends.
    const QString longEndpoint = "http://" + QString(200, u'a') + ".example:1234/v1";
    preferences.setLocalAIEndpoint(longEndpoint);
    QCoreApplication::processEvents();
    const QString shown = view->localEndpointLabel()->displayedText();
    EXPECT_TRUE(shown.startsWith("http://aaa")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".example:1234/v1")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'\u2026'));
}

TEST_F(LocalVisionAIViewTest, ServerTextsAreShownLiterallyNeverAsMarkup) {
    local.reply(500, "<h1>Model <i>not</i> loaded</h1>", "text/html");
    const auto view = makeView();
    QTest::mouseClick(view->presetButtons().at(1), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));

    AIResultPanel* panel = view->resultPanel();
    EXPECT_EQ(panel->shownState(), ResultState::error);
    EXPECT_FALSE(panel->showsCloudErrorCard());
    EXPECT_EQ(panel->errorTitle()->text(), "Local Model Server Returned an Error");
    EXPECT_EQ(panel->errorSymbol()->symbolName(), "bolt.horizontal.circle");
    EXPECT_EQ(panel->errorMessage()->text(),
              "Local AI server returned HTTP 500: <h1>Model <i>not</i> loaded</h1>");
    EXPECT_EQ(panel->errorMessage()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(panel->errorMessage()->wordWrap());
    EXPECT_EQ(panel->helpTip()->text(),
              "Tip: \"Extract JSON\" works in the cloud with zero local setup. For local prompts:");

    cloud.reply(429, R"({"error":"<b>Quota</b> used up"})");
    QTest::mouseClick(panel->useCloudButton(), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    EXPECT_TRUE(panel->showsCloudErrorCard());
    EXPECT_EQ(panel->errorTitle()->text(), "Daily Cloud Limit Reached");
    EXPECT_EQ(panel->errorSymbol()->symbolName(), "hourglass.circle");
    EXPECT_EQ(panel->errorMessage()->text(), "<b>Quota</b> used up");
    EXPECT_EQ(panel->errorMessage()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->presetButtons().first()->isSelectedLook(), true);

    cloud.reply(200, R"({"json":"<script>alert(1)</script>"})");
    QTest::mouseClick(panel->retryCloudButton(), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    EXPECT_EQ(panel->answerView()->toPlainText(), "<script>alert(1)</script>");
}

// A model may answer with millions of characters in one paragraph. The window lays out only the
// beginning, says that it did, and Copy still hands over the whole answer.
TEST_F(LocalVisionAIViewTest, AVeryLongAnswerIsShownInPartAndCopiedWhole) {
    constexpr qsizetype limit = AIResultPanel::maxShownAnswerCharacters;
    // 1,080,005 characters; the server's reply is trimmed, so it ends in a word.
    const QString words =
        QStringLiteral("lorem ipsum dolor sit amet ").repeated(40'000) + QStringLiteral("fini.");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* name;
        QString answer;
        QString shown;
    } cases[] = {
        {"exactly at the limit", words.left(limit), words.left(limit)},
        {"one paragraph over a million characters", words, words.left(limit)},
        {"a character outside the basic plane across the limit",
         words.left(limit - 1) + emoji + words.left(1000), words.left(limit - 1)},
    };
    const auto view = makeView();
    AIResultPanel* panel = view->resultPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject reply;
        reply.insert(QStringLiteral("response"), c.answer);
        local.reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
        QTest::mouseClick(view->presetButtons().at(1), Qt::LeftButton);
        ASSERT_TRUE(finishRun(*view->model()));
        ASSERT_EQ(panel->shownState(), ResultState::answer);

        // What is shown comes in paragraphs of a bounded size, laid out only as they are scrolled
        // to; joined again they are the answer's beginning.
        const QTextDocument* document = panel->answerView()->document();
        QString shown;
        qsizetype longestParagraph = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            shown += block.text();
            longestParagraph = std::max(longestParagraph, qsizetype(block.length()));
        }
        EXPECT_EQ(shown.size(), c.shown.size());
        EXPECT_TRUE(shown == c.shown);
        EXPECT_LE(longestParagraph, 20'001);
        EXPECT_EQ(panel->answerCutNote()->isVisibleTo(panel), c.shown.size() < c.answer.size());
        EXPECT_EQ(panel->answerCutNote()->text(),
                  "This answer is very long: only its first 200,000 characters are shown. Copy copies the "
                  "whole answer.");

        copiedMarkdown.clear();
        QTest::mouseClick(view->copyButton(), Qt::LeftButton);
        ASSERT_EQ(copiedMarkdown.size(), 1);
        EXPECT_TRUE(copiedMarkdown.first() == c.answer);
    }
}

// A model may stack 190,000 combining marks on one letter, which takes seconds to lay out. The
// window shows the letter with a readable stack of marks, the rest of the answer as it is, and
// Copy hands over the whole answer.
TEST_F(LocalVisionAIViewTest, ALetterUnderThousandsOfMarksIsShownWithAFewAndCopiedWhole) {
    const QString strokes(190'000, QChar(0x0336));
    const QString answer = QStringLiteral("Z") + strokes + QStringLiteral(" caf\u00e9 e\u0301 \ud55c\uad6d");
    QJsonObject reply;
    reply.insert(QStringLiteral("response"), answer);
    local.reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    const auto view = makeView();
    QTest::mouseClick(view->presetButtons().at(1), Qt::LeftButton);
    ASSERT_TRUE(finishRun(*view->model()));
    AIResultPanel* panel = view->resultPanel();
    ASSERT_EQ(panel->shownState(), ResultState::answer);
    view->repaint();

    EXPECT_TRUE(panel->answerView()->toPlainText() ==
                QStringLiteral("Z") + strokes.left(32) + QStringLiteral(" caf\u00e9 e\u0301 \ud55c\uad6d"));
    EXPECT_FALSE(panel->answerCutNote()->isVisibleTo(panel));
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    ASSERT_EQ(copiedMarkdown.size(), 1);
    EXPECT_EQ(copiedMarkdown.first().size(), answer.size());
    EXPECT_TRUE(copiedMarkdown.first() == answer);
}

TEST_F(LocalVisionAIViewTest, EverySymbolTheWindowShowsIsDrawn) {
    const QStringList symbols = {"sparkles",           "cpu",
                                 "gearshape",          "curlybraces",
                                 "text.quote",         "ant",
                                 "curlybraces.square", "bolt.horizontal.circle",
                                 "checkmark",          "doc.on.doc",
                                 "hourglass.circle",   "arrow.down.right.and.arrow.up.left",
                                 "wifi.slash",         "exclamationmark.icloud"};
    for (const QString& symbol : symbols)
        EXPECT_TRUE(SymbolIcon::isKnown(symbol)) << symbol.toStdString();
}

} // namespace
} // namespace vantorell
