#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"

#include "AIAssistantTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::waitUntil;
using ResultState = LocalVisionAIViewModel::ResultState;

class LocalVisionAIViewModelTest : public testing::AIAssistantServers, public ::testing::Test {};

TEST_F(LocalVisionAIViewModelTest, AFreshModelOffersTheCloudExtractionAndShowsNothingYet) {
    const auto model = makeModel();
    EXPECT_EQ(model->selectedPreset(), LocalAIPreset::extractStructuredJSON);
    EXPECT_EQ(model->customPrompt(), "");
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->activeModeIsCloud());
    EXPECT_EQ(model->responseText(), "");
    EXPECT_FALSE(model->responseIsJSON());
    EXPECT_EQ(model->cloudQuotaRemaining(), std::nullopt);
    EXPECT_EQ(model->cloudQuotaLimit(), std::nullopt);
    EXPECT_FALSE(model->errorState());
    EXPECT_FALSE(model->copiedFlash());

    EXPECT_TRUE(model->isCloudSelected());
    EXPECT_TRUE(model->showsCloudLook());
    EXPECT_EQ(model->resultState(), ResultState::empty);
    EXPECT_EQ(model->primaryButtonTitle(), "Extract JSON");
    EXPECT_EQ(model->cloudBadgeText(), "127.0.0.1  \u2022  Gemini 3.5 Flash-Lite");
    EXPECT_EQ(model->footerText(), "Endpoint: 127.0.0.1/api/vantorell/extract-json");
    EXPECT_EQ(model->emptyStateFootnote(), "Powered by 127.0.0.1 \u2022 No local Ollama install needed.");
    EXPECT_EQ(model->copyButtonTitle(), "Copy Markdown");
    EXPECT_EQ(model->copyButtonSymbol(), "doc.on.doc");
    EXPECT_FALSE(model->canCopy());
}

// Every combination of prompt field and preset: where the screenshot goes, what the server is
// asked, and that the button said so beforehand.
TEST_F(LocalVisionAIViewModelTest, ThePrimaryActionFollowsThePromptThenThePresetAndItsTitleSaysWhere) {
    enum class Start { extractPreset, describePreset, bugPreset, noPreset };
    struct Case {
        const char* name;
        Start start;
        QString prompt;
        bool cloud;
        QString promptSent;
        std::optional<LocalAIPreset> presetAfter;
    };
    const QString typed = QStringLiteral("  What is on screen?\n");
    const QString blank = QStringLiteral(" \n \t\n ");
    const QString asked = QStringLiteral("What is on screen?");
    const QString describe = prompt(LocalAIPreset::describeAltText);
    const QString bug = prompt(LocalAIPreset::writeBugReport);
    constexpr auto extractPreset = LocalAIPreset::extractStructuredJSON;
    const Case cases[] = {
        {"text, Extract JSON", Start::extractPreset, typed, false, asked, std::nullopt},
        {"text, Describe", Start::describePreset, typed, false, asked, std::nullopt},
        {"text, no preset", Start::noPreset, typed, false, asked, std::nullopt},
        {"empty, Extract JSON", Start::extractPreset, "", true, {}, extractPreset},
        {"spaces, Extract JSON", Start::extractPreset, blank, true, {}, extractPreset},
        {"empty, no preset", Start::noPreset, "", true, {}, extractPreset},
        {"spaces, no preset", Start::noPreset, blank, true, {}, extractPreset},
        {"empty, Describe", Start::describePreset, "", false, describe, LocalAIPreset::describeAltText},
        {"spaces, Describe", Start::describePreset, blank, false, describe, LocalAIPreset::describeAltText},
        {"spaces, Bug Report", Start::bugPreset, blank, false, bug, LocalAIPreset::writeBugReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = makeModel();
        switch (c.start) {
        case Start::extractPreset:
            break;
        case Start::describePreset:
            model->choosePreset(LocalAIPreset::describeAltText);
            break;
        case Start::bugPreset:
            model->choosePreset(LocalAIPreset::writeBugReport);
            break;
        case Start::noPreset:
            model->setCustomPrompt(QStringLiteral("first"));
            model->triggerPrimaryAction();
            break;
        }
        ASSERT_TRUE(finishRun(*model));
        const qsizetype cloudBefore = cloud.requests().size();
        const qsizetype localBefore = local.requests().size();

        model->setCustomPrompt(c.prompt);
        EXPECT_EQ(model->primaryButtonTitle(), c.cloud ? "Extract JSON" : "Ask Local");
        model->triggerPrimaryAction();
        EXPECT_EQ(model->activeModeIsCloud(), c.cloud);
        ASSERT_TRUE(finishRun(*model));

        EXPECT_EQ(cloud.requests().size(), cloudBefore + (c.cloud ? 1 : 0));
        EXPECT_EQ(local.requests().size(), localBefore + (c.cloud ? 0 : 1));
        if (!c.cloud) {
            EXPECT_EQ(lastLocalPrompt(), c.promptSent);
        }
        EXPECT_EQ(model->selectedPreset(), c.presetAfter);
        EXPECT_EQ(model->customPrompt(), c.prompt);
    }
}

TEST_F(LocalVisionAIViewModelTest, APresetClearsThePromptAndRunsAtOnce) {
    const auto model = makeModel();
    model->setCustomPrompt(QStringLiteral("left over"));
    model->choosePreset(LocalAIPreset::writeBugReport);
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(model->customPrompt(), "");
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(lastLocalPrompt(), prompt(LocalAIPreset::writeBugReport));

    model->setCustomPrompt(QStringLiteral("left over"));
    model->choosePreset(LocalAIPreset::extractStructuredJSON);
    EXPECT_EQ(model->customPrompt(), "");
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(cloud.requests().size(), 1);
}

TEST_F(LocalVisionAIViewModelTest, ACloudAnswerIsCopiedOnceWithItsQuotaAndFlashesForOnePointEightSeconds) {
    cloud.reply(200, R"({"json":"  {\"total\": 42}\n ","model":"m","remaining":24,"limit":25})");
    const auto model = makeModel();
    model->triggerPrimaryAction();
    ASSERT_TRUE(finishRun(*model));

    EXPECT_EQ(copiedJSON, QStringList{"{\"total\": 42}"});
    EXPECT_TRUE(copiedMarkdown.isEmpty());
    EXPECT_EQ(model->responseText(), "{\"total\": 42}");
    EXPECT_TRUE(model->responseIsJSON());
    EXPECT_EQ(model->cloudQuotaRemaining(), 24);
    EXPECT_EQ(model->cloudQuotaLimit(), 25);
    EXPECT_EQ(model->resultState(), ResultState::answer);
    EXPECT_EQ(model->footerText(), "Cloud quota: 24 of 25 extractions left today");
    EXPECT_TRUE(model->copiedFlash());
    EXPECT_EQ(model->copyButtonTitle(), "Copied JSON");
    EXPECT_EQ(model->copyButtonSymbol(), "checkmark");
    // The answer keeps the cloud look even with text typed afterwards.
    model->setCustomPrompt(QStringLiteral("and now?"));
    EXPECT_TRUE(model->showsCloudLook());

    scheduler.advance(1799ms);
    EXPECT_TRUE(model->copiedFlash());
    scheduler.advance(1ms);
    EXPECT_FALSE(model->copiedFlash());
    EXPECT_EQ(model->copyButtonTitle(), "Copy JSON");

    // A reply without quota numbers clears them; the footer goes back to the endpoint.
    cloud.reply(200, R"({"data":{"a":1}})");
    model->setCustomPrompt({});
    model->triggerPrimaryAction();
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(model->cloudQuotaRemaining(), std::nullopt);
    EXPECT_EQ(model->cloudQuotaLimit(), std::nullopt);
    EXPECT_EQ(model->footerText(), "Endpoint: 127.0.0.1/api/vantorell/extract-json");
    EXPECT_EQ(copiedJSON.size(), 2);
}

TEST_F(LocalVisionAIViewModelTest, ALocalAnswerIsShownButNotCopiedAndTheQuotaStaysHidden) {
    const auto model = makeModel();
    model->triggerPrimaryAction();
    ASSERT_TRUE(finishRun(*model));
    copiedJSON.clear();

    model->choosePreset(LocalAIPreset::describeAltText);
    EXPECT_EQ(model->loadingTitle(), "Analyzing screenshot locally via Ollama\u2026");
    EXPECT_EQ(model->loadingSubtitle(), "Zero cloud cost \u2022 Private on your computer");
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(model->responseText(), "A red square.");
    EXPECT_FALSE(model->responseIsJSON());
    EXPECT_TRUE(copiedJSON.isEmpty());
    EXPECT_TRUE(copiedMarkdown.isEmpty());
    EXPECT_FALSE(model->copiedFlash());
    EXPECT_EQ(model->cloudQuotaRemaining(), 24);
    EXPECT_EQ(model->footerText(), "Local Endpoint: Ollama");
    EXPECT_EQ(model->copyButtonTitle(), "Copy Markdown");
    EXPECT_FALSE(model->showsCloudLook());
}

TEST_F(LocalVisionAIViewModelTest, CopyHandsTheAnswerToItsKindAndEachFlashEndsOnItsOwnTimer) {
    const auto model = makeModel();
    model->choosePreset(LocalAIPreset::describeAltText);
    ASSERT_TRUE(finishRun(*model));

    model->copyResponse();
    EXPECT_EQ(copiedMarkdown, QStringList{"A red square."});
    EXPECT_EQ(model->copyButtonTitle(), "Copied Markdown");
    scheduler.advance(1000ms);
    model->copyResponse();
    // The first click's reset is not cancelled by the second.
    scheduler.advance(500ms);
    EXPECT_FALSE(model->copiedFlash());
    EXPECT_EQ(copiedMarkdown.size(), 2);
    scheduler.advance(1000ms);
    EXPECT_FALSE(model->copiedFlash());

    model->choosePreset(LocalAIPreset::extractStructuredJSON);
    ASSERT_TRUE(finishRun(*model));
    scheduler.advance(2s);
    model->copyResponse();
    EXPECT_EQ(copiedJSON.size(), 2);
    EXPECT_EQ(copiedMarkdown.size(), 2);
}

// What each failure becomes on the error card.
TEST_F(LocalVisionAIViewModelTest, FailuresBecomeTheCardOfTheirRunsKind) {
    const QByteArray notJson = "<html><b>proxy</b></html>";
    struct Case {
        const char* name;
        bool cloudRun;
        std::function<void(LoopbackHttpServer&)> serve;
        bool closedPort;
        bool timesOut;
        QString title;
        QString symbol;
        QString message;
    };
    const Case cases[] = {
        {"cloud 429", true, [](auto& s) { s.reply(429, R"({"error":"Slow down"})"); }, false, false,
         "Daily Cloud Limit Reached", "hourglass.circle", "Slow down"},
        {"cloud 413", true, [](auto& s) { s.reply(413, "{}"); }, false, false, "Screenshot Too Large",
         "arrow.down.right.and.arrow.up.left",
         "Screenshot exceeds the 10 MB upload limit. Try capturing a smaller area."},
        {"cloud 503", true, [](auto& s) { s.reply(503, "{}"); }, false, false,
         "Cloud Extractor Temporarily Unavailable", "exclamationmark.icloud",
         "Cloud JSON extraction is temporarily unavailable. Please try again shortly."},
        {"cloud 500", true, [](auto& s) { s.reply(500, "oops", "text/plain"); }, false, false,
         "Cloud Extraction Error", "exclamationmark.icloud",
         "Cloud extraction failed (HTTP 500). Please try again."},
        {"cloud time-out", true, [](auto& s) { s.neverAnswer(); }, false, true,
         "Cloud Extractor Temporarily Unavailable", "exclamationmark.icloud",
         "The request to " + CloudExtractJSONService::defaultEndpoint().host() +
             " timed out. Check your internet connection and try again."},
        {"cloud no listener",
         true,
         {},
         true,
         false,
         "You Appear to Be Offline",
         "wifi.slash",
         CloudExtractError::offline().message()},
        {"cloud not JSON", true, [&](auto& s) { s.reply(200, notJson, "text/html"); }, false, false,
         "Unexpected Response", "exclamationmark.icloud", CloudExtractError::invalidResponse().message()},
        // Local messages: "%1" stands for the case's own address.
        {"local 500",
         false,
         [](auto& s) { s.reply(500, "<b>model not loaded</b>", "text/html"); },
         false,
         false,
         "Local Model Server Returned an Error",
         {},
         "Local AI server returned HTTP 500: <b>model not loaded</b>"},
        {"local time-out",
         false,
         [](auto& s) { s.neverAnswer(); },
         false,
         true,
         "No Answer from the Local Model Server",
         {},
         "Ollama at %1 did not answer within 90 s. The model may still be loading or be too large for this "
         "computer: try again, or choose a smaller model in Preferences."},
        {"local no listener",
         false,
         {},
         true,
         false,
         "Local Model Server Not Reachable",
         {},
         "Could not connect to Ollama at %1. " + setupHint(LocalAIProvider::ollama)},
        {"local not JSON",
         false,
         [&](auto& s) { s.reply(200, notJson, "text/html"); },
         false,
         false,
         "Local Model Reply Not Understood",
         {},
         "Received an unexpected response format from the local AI server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        if (c.serve)
            c.serve(server);
        const QUrl url = c.closedPort ? LoopbackHttpServer::closedPortURL() : server.url();
        preferences.setLocalAIEndpoint(url.toString());
        const auto model = makeModel(url.resolved(QUrl(QStringLiteral("/api/vantorell/extract-json"))));
        if (c.cloudRun)
            model->triggerPrimaryAction();
        else
            model->choosePreset(LocalAIPreset::describeAltText);
        if (c.timesOut) {
            ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
            scheduler.advance(LocalVisionAIService::requestTimeout);
        }
        ASSERT_TRUE(finishRun(*model));

        ASSERT_TRUE(model->errorState());
        EXPECT_EQ(model->resultState(), ResultState::error);
        EXPECT_EQ(model->responseText(), "");
        if (c.cloudRun) {
            const auto* error = std::get_if<CloudExtractError>(&*model->errorState());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->title(), c.title);
            EXPECT_EQ(error->symbolName(), c.symbol);
            EXPECT_EQ(error->message(), c.message);
        } else {
            const auto* error = std::get_if<LocalAIError>(&*model->errorState());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->title(), c.title);
            EXPECT_EQ(error->message(), c.message.contains("%1") ? c.message.arg(url.toString()) : c.message);
        }
        EXPECT_TRUE(copiedJSON.isEmpty());
    }
}

TEST_F(LocalVisionAIViewModelTest, FailuresOutsideTheServicesShowAsOfflineOrNotSent) {
    // A null image cannot be encoded: nothing is sent, and the card still says something useful.
    const auto model = makeModel(cloud.url(QStringLiteral("/api/vantorell/extract-json")), QImage());
    model->triggerPrimaryAction();
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(std::get<CloudExtractError>(*model->errorState()), CloudExtractError::offline());

    model->choosePreset(LocalAIPreset::describeAltText);
    ASSERT_TRUE(finishRun(*model));
    const LocalAIError& error = std::get<LocalAIError>(*model->errorState());
    EXPECT_EQ(error.kind(), LocalAIError::Kind::screenshotNotEncoded);
    EXPECT_EQ(error.title(), "Screenshot Not Sent");
    EXPECT_TRUE(error.message().startsWith("The screenshot could not be prepared for the local AI server: "));
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_TRUE(local.requests().isEmpty());
}

TEST_F(LocalVisionAIViewModelTest, ALocalRunKeepsTheSettingsItStartedWith) {
    local.neverAnswer();
    const QString endpoint = localEndpoint();
    const auto model = makeModel();
    model->choosePreset(LocalAIPreset::describeAltText);
    ASSERT_TRUE(waitUntil([&] { return !local.requests().isEmpty(); }));

    preferences.switchLocalAIProvider(LocalAIProvider::lmStudio);
    preferences.setLocalAIEndpoint(QStringLiteral("http://127.0.0.1:9/elsewhere"));
    EXPECT_EQ(model->loadingTitle(), "Analyzing screenshot locally via LM Studio\u2026");
    scheduler.advance(LocalVisionAIService::requestTimeout);
    ASSERT_TRUE(finishRun(*model));

    EXPECT_EQ(QJsonDocument::fromJson(local.requests().first().body).object().value("model").toString(),
              "llava");
    EXPECT_EQ(std::get<LocalAIError>(*model->errorState()),
              LocalAIError::timedOut(LocalAIProvider::ollama, endpoint, 90));
    EXPECT_EQ(local.requests().size(), 1);
}

TEST_F(LocalVisionAIViewModelTest, NothingStartsWhileARunIsInFlight) {
    local.neverAnswer();
    const auto model = makeModel();
    model->setCustomPrompt(QStringLiteral("first question"));
    model->triggerPrimaryAction();
    ASSERT_TRUE(waitUntil([&] { return !local.requests().isEmpty(); }));

    model->setCustomPrompt(QStringLiteral("second question"));
    model->triggerPrimaryAction();
    model->choosePreset(LocalAIPreset::extractStructuredJSON);
    model->retryLocal();
    model->retryCloudExtractJSON();
    model->useCloudExtractJSON();
    // Give a stray second request every chance to arrive.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(local.requests().size(), 1);
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(model->selectedPreset(), std::nullopt);
    EXPECT_EQ(model->customPrompt(), "second question");

    scheduler.advance(LocalVisionAIService::requestTimeout);
    ASSERT_TRUE(finishRun(*model));
}

TEST_F(LocalVisionAIViewModelTest, TheErrorCardsActionsRunWhatTheySay) {
    LoopbackHttpServer failing;
    failing.reply(500, "down", "text/plain");
    preferences.setLocalAIEndpoint(failing.url().toString());
    const auto model = makeModel();
    model->choosePreset(LocalAIPreset::describeAltText);
    ASSERT_TRUE(finishRun(*model));
    ASSERT_TRUE(model->errorState());

    // Blank prompt with the Extract JSON preset: the JSON prompt goes to the local model.
    model->useCloudExtractJSON();
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(cloud.requests().size(), 1);
    model->retryLocal();
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(QJsonDocument::fromJson(failing.requests().last().body).object().value("prompt").toString(),
              prompt(LocalAIPreset::extractStructuredJSON));

    model->setCustomPrompt(QStringLiteral("  typed  "));
    model->retryLocal();
    ASSERT_TRUE(finishRun(*model));
    EXPECT_EQ(QJsonDocument::fromJson(failing.requests().last().body).object().value("prompt").toString(),
              "typed");
    EXPECT_EQ(model->selectedPreset(), LocalAIPreset::extractStructuredJSON);

    model->openPreferences();
    EXPECT_EQ(preferencesOpened, 1);
}

} // namespace
} // namespace vantorell
