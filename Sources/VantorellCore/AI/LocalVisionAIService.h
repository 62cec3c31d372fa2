#pragma once

#include "VantorellCore/AI/HttpTransfer.h"
#include "VantorellCore/AI/LocalAIError.h"
#include "VantorellCore/Preferences/LocalAIProvider.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace vantorell {

// Client of a vision model the user runs with Ollama or LM Studio. Sends once,
// never retries.
class LocalVisionAIService {
public:
    static constexpr int maxImageDimension = 1536;
    static constexpr Millis requestTimeout{90'000};
    // A reply that keeps trickling in ends here all the same.
    static constexpr Millis requestDeadline{120'000};

    // Scales and encodes the image on the thread pool, posts it with `prompt` and
    // returns the model's reply, trimmed. Fails with LocalAIError (a reply that is
    // not JSON is invalidResponse) or the image encoder's ImageExportError; resumes
    // on the calling thread.
    static QCoro::Task<QString> analyze(QImage image, LocalAIProvider provider, QString baseEndpoint,
                                        QString model, QString prompt,
                                        Scheduler& scheduler = Scheduler::shared());

    // The server's request URL for the configured base address; only http and
    // https are accepted. Throws LocalAIError (invalidEndpoint) carrying
    // `baseEndpoint` as passed.
    static QUrl resolvedEndpointURL(LocalAIProvider provider, const QString& baseEndpoint);

    // The model a request names: `model` trimmed, or the provider's default when that leaves
    // nothing.
    static QString modelSent(LocalAIProvider provider, const QString& model);

    static HttpRequest buildURLRequest(LocalAIProvider provider, const QString& baseEndpoint,
                                       const QString& model, const QString& prompt,
                                       const QString& imageBase64PNG);

    static QByteArray buildRequestBody(LocalAIProvider provider, const QString& model, const QString& prompt,
                                       const QString& imageBase64PNG);

    // The reply text in the provider's reply form, trimmed. Throws JsonReadError
    // or LocalAIError (invalidResponse).
    static QString parseResponse(LocalAIProvider provider, const QByteArray& data);

    static QImage scaleImageForVisionModel(const QImage& image, int maxDimension);
};

} // namespace vantorell
