#include "VantorellCore/AI/CloudExtractJSONService.h"

#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroFuture>

#include <array>
#include <climits>
#include <cmath>
#include <exception>

namespace vantorell {

namespace {

constexpr int kMaxWidth = 1600;
constexpr int kMaxHeight = 12000;
constexpr double kMaxPixels = 14'000'000.0;
constexpr double kResizeThreshold = 0.999;
constexpr std::array<double, 4> kScaleLadder{1.0, 0.8, 0.65, 0.5};
constexpr std::array<double, 4> kQualityLadder{0.84, 0.72, 0.58, 0.45};

const QString kMimeType = QStringLiteral("image/jpeg");
const QString kTooLargeAfterCompression =
    QStringLiteral("This screenshot is too large even after compression. Try capturing a smaller area.");

int scaledSide(int side, double scale) {
    return roundedToInt(side * scale, 1, INT_MAX, 1);
}

// The service counts as integers only numbers with no fractional part that fit a 64-bit integer.
std::optional<std::int64_t> integralMember(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    const std::optional<std::int64_t> approximate = truncatedToInt64(number);
    if (!approximate)
        return std::nullopt;
    // Integers beyond 2^53 are kept exactly by the reader; prefer that value over the double.
    return value.toInteger(*approximate);
}

QString hostOfDefaultEndpoint() {
    return CloudExtractJSONService::defaultEndpoint().host();
}

} // namespace

const QUrl& CloudExtractJSONService::defaultEndpoint() {
    static const QUrl endpoint = [] {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(QStringLiteral(VANTORELL_CLOUD_EXTRACT_HOST), QUrl::StrictMode);
        // A build without a usable host must never reach anyone: the reserved domain never resolves.
        if (url.host().isEmpty() || !url.isValid())
            url.setHost(QStringLiteral("extract.vantorell.invalid"));
        url.setPath(QStringLiteral("/api/vantorell/extract-json"));
        return url;
    }();
    return endpoint;
}

QSize CloudExtractJSONService::cappedSize(int width, int height) {
    if (width < 1 || height < 1)
        return QSize(width, height);
    const double w = width;
    const double h = height;
    double scale = 1.0;
    if (w > kMaxWidth)
        scale = kMaxWidth / w;
    if (h * scale > kMaxHeight)
        scale = std::min(scale, kMaxHeight / h);
    const double pixels = (scale * w) * (scale * h);
    if (pixels > kMaxPixels)
        scale *= std::sqrt(kMaxPixels / pixels);
    if (scale >= kResizeThreshold)
        return QSize(width, height);
    return QSize(scaledSide(width, scale), scaledSide(height, scale));
}

CloudExtractPayload CloudExtractJSONService::preparePayload(const QImage& image, qsizetype maxBase64Length) {
    QImage capped = image;
    if (const QSize size = cappedSize(image.width(), image.height()); size != image.size())
        capped = resize(image, size.width(), size.height());

    for (const double scale : kScaleLadder) {
        // Every step starts again from the capped image so that detail lost in one resize is not
        // lost twice.
        const QImage candidate = scale >= kResizeThreshold ? capped
                                                           : resize(capped, scaledSide(capped.width(), scale),
                                                                    scaledSide(capped.height(), scale));
        for (const double quality : kQualityLadder) {
            const QByteArray jpeg = ImageExporter::encode(candidate, ExportFormat::jpg, quality);
            const QByteArray base64 = jpeg.toBase64();
            if (base64.size() <= maxBase64Length)
                return CloudExtractPayload{QString::fromLatin1(base64), kMimeType, jpeg.size()};
        }
    }
    throw CloudExtractError::payloadTooLarge(kTooLargeAfterCompression);
}

QImage CloudExtractJSONService::resize(const QImage& image, int width, int height) {
    const QImage resized = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return resized.isNull() ? image : resized;
}

HttpRequest CloudExtractJSONService::buildURLRequest(const CloudExtractPayload& payload,
                                                     const QUrl& endpoint) {
    const QJsonObject body{{QStringLiteral("imageBase64"), payload.base64Image},
                           {QStringLiteral("mimeType"), payload.mimeType}};
    HttpRequest request;
    request.url = endpoint;
    request.method = QByteArrayLiteral("POST");
    request.headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Vantorell/2.1 (Linux)")},
    };
    // Compact output has no "/" outside strings, so escaping every one matches writers that escape
    // slashes inside strings.
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact).replace("/", "\\/");
    request.inactivityTimeout = requestTimeout;
    request.totalDeadline = requestDeadline;
    return request;
}

CloudExtractResult CloudExtractJSONService::parseResponse(const QByteArray& data, int statusCode) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const bool hasObject = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject object = hasObject ? document.object() : QJsonObject();

    QString serviceMessage;
    if (const QJsonValue error = object.value(QLatin1StringView("error")); error.isString())
        serviceMessage = trimmedServerText(error.toString().trimmed());
    auto messageOr = [&](const QString& fallback) {
        return serviceMessage.isEmpty() ? fallback : serviceMessage;
    };

    if (statusCode >= 200 && statusCode <= 299) {
        if (!hasObject)
            throw CloudExtractError::invalidResponse();
        CloudExtractResult result;
        const QJsonValue model = object.value(QLatin1StringView("model"));
        result.model = model.isString() ? model.toString() : defaultModel;
        result.remaining = integralMember(object, QLatin1StringView("remaining"));
        result.limit = integralMember(object, QLatin1StringView("limit"));

        const QJsonValue json = object.value(QLatin1StringView("json"));
        if (const QString trimmed = json.isString() ? json.toString().trimmed() : QString();
            !trimmed.isEmpty()) {
            result.json = trimmed;
            return result;
        }
        const QJsonValue data = object.value(QLatin1StringView("data"));
        if (data.isObject()) {
            result.json = QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Indented));
            return result;
        }
        if (data.isArray()) {
            result.json = QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Indented));
            return result;
        }
        throw CloudExtractError::invalidResponse();
    }

    switch (statusCode) {
    case 429:
        throw CloudExtractError::rateLimited(
            messageOr(QStringLiteral("You've reached today's free limit of 25 cloud JSON extractions. Please "
                                     "try again tomorrow.")),
            integralMember(object, QLatin1StringView("retry_after_seconds")));
    case 503:
        throw CloudExtractError::serviceUnavailable(messageOr(
            QStringLiteral("Cloud JSON extraction is temporarily unavailable. Please try again shortly.")));
    case 413:
        throw CloudExtractError::payloadTooLarge(messageOr(
            QStringLiteral("Screenshot exceeds the 10 MB upload limit. Try capturing a smaller area.")));
    default:
        throw CloudExtractError::serverError(
            statusCode,
            messageOr(
                QStringLiteral("Cloud extraction failed (HTTP %1). Please try again.").arg(statusCode)));
    }
}

QCoro::Task<CloudExtractResult> CloudExtractJSONService::extractJSON(QImage image, QUrl endpoint,
                                                                     Scheduler& scheduler) {
    QCoro::Task<CloudExtractPayload> preparing =
        PoolThread::task([image] { return preparePayload(image, maxBase64Bytes); });
    const CloudExtractPayload payload = co_await std::move(preparing);

    HttpRequest request = buildURLRequest(payload, endpoint);
    const HttpResponse response = co_await HttpTransfer::send(std::move(request), scheduler);
    switch (response.failure) {
    case HttpResponse::Failure::timedOut:
        throw CloudExtractError::serviceUnavailable(
            QStringLiteral("The request to %1 timed out. Check your internet connection and try again.")
                .arg(hostOfDefaultEndpoint()));
    case HttpResponse::Failure::transport:
        throw CloudExtractError::offline();
    case HttpResponse::Failure::malformed:
    case HttpResponse::Failure::cutOff:
    case HttpResponse::Failure::replyTooLarge:
        throw CloudExtractError::invalidResponse();
    case HttpResponse::Failure::redirected:
        throw CloudExtractError::serverError(
            response.statusCode.value_or(0),
            QStringLiteral("%1 answered with a redirect, which is not followed. Please try again later.")
                .arg(hostOfDefaultEndpoint()));
    case HttpResponse::Failure::none:
        break;
    }
    if (!response.statusCode)
        throw CloudExtractError::invalidResponse();
    // A reply may hold megabytes of JSON: it is read on the pool, not on the caller's thread.
    QCoro::Task<CloudExtractResult> parsing =
        PoolThread::task([body = response.body, statusCode = *response.statusCode] {
            return parseResponse(body, statusCode);
        });
    co_return co_await std::move(parsing);
}

} // namespace vantorell
