#pragma once

#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/AI/LocalVisionAIService.h"

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace vantorell::testing {

// A cloud extraction service and an Ollama server on loopback, both answering, with settings that
// point the local provider at the second, and what the AI window handed back to the application.
class AIAssistantServers {
protected:
    AIAssistantServers() {
        cloud.reply(200, R"({"json":"{\"title\":\"Invoice\"}","model":"m","remaining":24,"limit":25})");
        local.reply(200, R"({"model":"llava","response":" A red square. ","done":true})");
        preferences.setLocalAIEndpoint(localEndpoint());
        preferences.setLocalAIModel(QStringLiteral("llava"));
        image.fill(QColor(200, 30, 40));
    }

    QString localEndpoint() const { return local.url().toString(); }
    QUrl cloudEndpoint() const { return cloud.url(QStringLiteral("/api/vantorell/extract-json")); }

    LocalVisionAICallbacks callbacks() {
        return {[this](const QString& text) { copiedMarkdown << text; },
                [this](const QString& text) { copiedJSON << text; }, [this] { ++preferencesOpened; }};
    }

    std::shared_ptr<LocalVisionAIViewModel> makeModel(std::optional<QUrl> endpoint = std::nullopt,
                                                      std::optional<QImage> screenshot = std::nullopt) {
        return LocalVisionAIViewModel::create(screenshot.value_or(image), callbacks(),
                                              endpoint.value_or(cloudEndpoint()), preferences, scheduler);
    }

    // Lets the event loop run until the model's run has ended.
    static bool finishRun(const LocalVisionAIViewModel& model) {
        return waitUntil([&] { return !model.isLoading(); });
    }

    // The prompt of the newest request the local server received.
    QString lastLocalPrompt() const {
        return QJsonDocument::fromJson(local.requests().last().body).object().value("prompt").toString();
    }

    ManualScheduler scheduler;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    LoopbackHttpServer cloud;
    LoopbackHttpServer local;
    QImage image{40, 30, QImage::Format_RGB32};
    QStringList copiedJSON;
    QStringList copiedMarkdown;
    int preferencesOpened = 0;
};

} // namespace vantorell::testing
