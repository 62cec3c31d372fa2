#pragma once

#include "VantorellCore/AI/CloudExtractError.h"
#include "VantorellCore/AI/HttpTransfer.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace vantorell {

// A screenshot made small enough for the extraction service.
struct CloudExtractPayload {
    // The JPEG in standard, padded base64 without line breaks.
    QString base64Image;
    QString mimeType;
    // Size of the JPEG before base64; not sent.
    qsizetype jpegByteCount = 0;

    bool operator==(const CloudExtractPayload&) const = default;
};

struct CloudExtractResult {
    QString json;
    QString model;
    std::optional<std::int64_t> remaining;
    std::optional<std::int64_t> limit;

    bool operator==(const CloudExtractResult&) const = default;
};

// Client of the cloud service that turns a screenshot into structured JSON. Sends once and never
// retries; the daily quota and upload limit are the service's, the client only reports them.
class CloudExtractJSONService {
public:
    // HTTPS on the extraction host chosen at build time.
    static const QUrl& defaultEndpoint();
    static constexpr qsizetype maxBase64Bytes = 3'200'000;
    static constexpr Millis requestTimeout{60'000};
    // A reply that keeps trickling in ends here all the same.
    static constexpr Millis requestDeadline{120'000};
    static inline const QString defaultModel = QStringLiteral("gemini-3.5-flash-lite");

    // Prepares the image on the thread pool, posts it and reads the reply. Fails with
    // CloudExtractError or the image encoder's ImageExportError; resumes on the calling thread.
    static QCoro::Task<CloudExtractResult> extractJSON(QImage image, QUrl endpoint,
                                                       Scheduler& scheduler = Scheduler::shared());

    // Caps the image at 1600 px wide, 12000 px tall and 14 MP, then tries smaller scales and JPEG
    // qualities until the base64 text has at most `maxBase64Length` characters. Throws
    // CloudExtractError (payloadTooLarge) or ImageExportError.
    static CloudExtractPayload preparePayload(const QImage& image, qsizetype maxBase64Length);

    // The size a `width` × `height` image is capped to before the first attempt.
    static QSize cappedSize(int width, int height);

    static HttpRequest buildURLRequest(const CloudExtractPayload& payload, const QUrl& endpoint);

    // Turns the service's reply into a result, or throws the CloudExtractError it stands for.
    static CloudExtractResult parseResponse(const QByteArray& data, int statusCode);

    static QImage resize(const QImage& image, int width, int height);
};

} // namespace vantorell
