#include "VantorellCore/Preferences/LocalAIProvider.h"

namespace vantorell {

QString rawValue(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return QStringLiteral("ollama");
    case LocalAIProvider::lmStudio:
        return QStringLiteral("lmStudio");
    }
    return {};
}

QString displayName(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return QStringLiteral("Ollama");
    case LocalAIProvider::lmStudio:
        return QStringLiteral("LM Studio");
    }
    return {};
}

QString defaultEndpoint(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return QStringLiteral("http://127.0.0.1:11434");
    case LocalAIProvider::lmStudio:
        return QStringLiteral("http://127.0.0.1:1234");
    }
    return {};
}

QString defaultModel(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return QStringLiteral("llama3.2-vision");
    case LocalAIProvider::lmStudio:
        return QStringLiteral("local-model");
    }
    return {};
}

QStringList suggestedModels(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return {QStringLiteral("llama3.2-vision"), QStringLiteral("llava"), QStringLiteral("qwen2.5vl"),
                QStringLiteral("gemma3")};
    case LocalAIProvider::lmStudio:
        return {QStringLiteral("local-model"), QStringLiteral("qwen2.5-vl-7b-instruct"),
                QStringLiteral("llava-v1.6-mistral-7b"), QStringLiteral("gemma-3-12b-it")};
    }
    return {};
}

QString setupHint(LocalAIProvider provider) {
    switch (provider) {
    case LocalAIProvider::ollama:
        return QStringLiteral("Start Ollama locally (`ollama serve`) and pull a vision model: "
                              "`ollama run llama3.2-vision` (or `ollama run llava`).");
    case LocalAIProvider::lmStudio:
        return QStringLiteral(
            "Open LM Studio, load a Vision model (e.g. Qwen2.5-VL or LLaVA), and enable the "
            "Local Server on port 1234.");
    }
    return {};
}

} // namespace vantorell
