#include "VantorellCore/Preferences/LocalAIProvider.h"
#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(RecordingOutputFormatTest, RawValuesRoundTripAndMatchOnlyExactly) {
    for (RecordingOutputFormat format : allCases<RecordingOutputFormat>())
        EXPECT_EQ(fromRawValue<RecordingOutputFormat>(rawValue(format)), format);
    EXPECT_EQ(rawValue(RecordingOutputFormat::mp4), "mp4");
    EXPECT_EQ(rawValue(RecordingOutputFormat::gif), "gif");
    EXPECT_EQ(displayName(RecordingOutputFormat::mp4), "MP4");
    EXPECT_EQ(displayName(RecordingOutputFormat::gif), "GIF");
    for (const char* text : {"GIF", "Mp4", "gif ", "", "webm"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRawValue<RecordingOutputFormat>(QString::fromUtf8(text)), std::nullopt);
    }
}

TEST(LocalAIProviderTest, RawValuesRoundTripAndMatchOnlyExactly) {
    for (LocalAIProvider provider : allCases<LocalAIProvider>())
        EXPECT_EQ(fromRawValue<LocalAIProvider>(rawValue(provider)), provider);
    EXPECT_EQ(rawValue(LocalAIProvider::lmStudio), "lmStudio");
    for (const char* text : {"Ollama", "LMStudio", "lmstudio", "lm Studio", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRawValue<LocalAIProvider>(QString::fromUtf8(text)), std::nullopt);
    }
}

TEST(LocalAIProviderTest, DefaultsAreLoopbackBaseAddressesAndFirstSuggestedModel) {
    struct Case {
        LocalAIProvider provider;
        int port;
        const char* model;
    };
    const Case cases[] = {{LocalAIProvider::ollama, 11434, "llama3.2-vision"},
                          {LocalAIProvider::lmStudio, 1234, "local-model"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const QUrl endpoint(defaultEndpoint(c.provider));
        EXPECT_EQ(endpoint.scheme(), "http");
        EXPECT_EQ(endpoint.host(), "127.0.0.1");
        EXPECT_EQ(endpoint.port(), c.port);
        EXPECT_TRUE(endpoint.path().isEmpty());
        EXPECT_EQ(defaultModel(c.provider), c.model);
        ASSERT_EQ(suggestedModels(c.provider).size(), 4);
        EXPECT_EQ(suggestedModels(c.provider).constFirst(), defaultModel(c.provider));
    }
    EXPECT_EQ(suggestedModels(LocalAIProvider::ollama),
              QStringList({"llama3.2-vision", "llava", "qwen2.5vl", "gemma3"}));
    EXPECT_EQ(
        suggestedModels(LocalAIProvider::lmStudio),
        QStringList({"local-model", "qwen2.5-vl-7b-instruct", "llava-v1.6-mistral-7b", "gemma-3-12b-it"}));
}

TEST(LocalAIProviderTest, SetupHintsKeepTheirBackticks) {
    EXPECT_EQ(setupHint(LocalAIProvider::ollama),
              "Start Ollama locally (`ollama serve`) and pull a vision model: `ollama run llama3.2-vision` "
              "(or `ollama run llava`).");
    EXPECT_EQ(
        setupHint(LocalAIProvider::lmStudio),
        "Open LM Studio, load a Vision model (e.g. Qwen2.5-VL or LLaVA), and enable the Local Server on "
        "port 1234.");
    EXPECT_EQ(displayName(LocalAIProvider::ollama), "Ollama");
    EXPECT_EQ(displayName(LocalAIProvider::lmStudio), "LM Studio");
}

} // namespace
} // namespace vantorell
