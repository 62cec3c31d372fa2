#include "VantorellCore/AI/LocalVisionAIService.h"

#include "VantorellCore/Export/ImageExporter.h"
#include "VantorellCore/Support/PoolThread.h"
#include "VantorellCore/Support/Rounding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <QCoroFuture>

#include <algorithm>
#include <climits>
#include <exception>

namespace vantorell {

namespace {

QString trimmedOfSlashes(QString text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u'/')
        ++start;
    while (end > start && text.at(end - 1) == u'/')
        --end;
    return text.mid(start, end - start);
}

void appendPathComponents(QUrl& url, std::initializer_list<QLatin1StringView> components) {
    QString path = url.path();
    for (const QLatin1StringView component : components) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += component;
    }
    url.setPath(path);
}

// Error bodies are shown only when they are text; stray bytes would show as
// garbage.
QString strictUtf8OrServerError(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QStringLiteral("Server error") : text;
}

// What a server said about its own failure: the "error" text of a JSON reply (Ollama's
// {"error": "..."}, or the chat-completions form's {"error": {"message": "..."}}), else the body as
// text, so the user reads the server's words rather than its JSON escapes.
QString serverErrorText(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue error = document.object().value(QLatin1StringView("error"));
        if (error.isString())
            return error.toString();
        if (const QJsonValue message = error.toObject().value(QLatin1StringView("message"));
            message.isString())
            return message.toString();
    }
    return strictUtf8OrServerError(body);
}

std::optional<QString> stringMember(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> ollamaText(const QJsonObject& reply) {
    if (auto response = stringMember(reply, QLatin1StringView("response")))
        return response;
    const QJsonValue message = reply.value(QLatin1StringView("message"));
    if (!message.isObject())
        return std::nullopt;
    return stringMember(message.toObject(), QLatin1StringView("content"));
}

std::optional<QString> lmStudioText(const QJsonObject& reply) {
    const QJsonValue choices = reply.value(QLatin1StringView("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray array = choices.toArray();
    if (array.isEmpty() ||
        !std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return std::nullopt;
    const QJsonValue message = array.first().toObject().value(QLatin1StringView("message"));
    if (!message.isObject())
        return std::nullopt;
    return stringMember(message.toObject(), QLatin1StringView("content"));
}

} // namespace

QString LocalVisionAIService::modelSent(LocalAIProvider provider, const QString& model) {
    const QString trimmed = model.trimmed();
    return trimmed.isEmpty() ? defaultModel(provider) : trimmed;
}

QUrl LocalVisionAIService::resolvedEndpointURL(LocalAIProvider provider, const QString& baseEndpoint) {
    const QString trimmed = trimmedOfSlashes(baseEndpoint.trimmed());
    QUrl url(trimmed, QUrl::StrictMode);
    // Only web schemes: the endpoint is typed by the user and must never name a
    // local file.
    const bool webScheme = url.scheme() == u"http" || url.scheme() == u"https";
    if (trimmed.isEmpty() || !url.isValid() || !webScheme || url.host().isEmpty())
        throw LocalAIError::invalidEndpoint(baseEndpoint);

    switch (provider) {
    case LocalAIProvider::lmStudio:
        if (trimmed.endsWith(QLatin1StringView("/v1/chat/completions")))
            return url;
        if (trimmed.endsWith(QLatin1StringView("/v1")))
            appendPathComponents(url, {QLatin1StringView("chat"), QLatin1StringView("completions")});
        else
            appendPathComponents(
                url, {QLatin1StringView("v1"), QLatin1StringView("chat"), QLatin1StringView("completions")});
        return url;
    case LocalAIProvider::ollama:
        if (!trimmed.endsWith(QLatin1StringView("/api/generate")))
            appendPathComponents(url, {QLatin1StringView("api"), QLatin1StringView("generate")});
        return url;
    }
    return url;
}

QByteArray LocalVisionAIService::buildRequestBody(LocalAIProvider provider, const QString& model,
                                                  const QString& prompt, const QString& imageBase64PNG) {
    QJsonObject body;
    switch (provider) {
    case LocalAIProvider::ollama:
        body = QJsonObject{{QStringLiteral("images"), QJsonArray{imageBase64PNG}},
                           {QStringLiteral("model"), modelSent(provider, model)},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("stream"), false}};
        break;
    case LocalAIProvider::lmStudio: {
        const QJsonObject textPart{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), prompt}};
        const QJsonObject imagePart{
            {QStringLiteral("type"), QStringLiteral("image_url")},
            {QStringLiteral("image_url"),
             QJsonObject{
                 {QStringLiteral("url"), QStringLiteral("data:image/png;base64,") + imageBase64PNG}}}};
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                                  {QStringLiteral("content"), QJsonArray{textPart, imagePart}}};
        body = QJsonObject{{QStringLiteral("messages"), QJsonArray{message}},
                           {QStringLiteral("model"), modelSent(provider, model)},
                           {QStringLiteral("temperature"), 0.2}};
        break;
    }
    }
    // Compact output has no "/" outside strings, so escaping every one matches
    // writers that escape slashes inside strings.
    return QJsonDocument(body).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

HttpRequest LocalVisionAIService::buildURLRequest(LocalAIProvider provider, const QString& baseEndpoint,
                                                  const QString& model, const QString& prompt,
                                                  const QString& imageBase64PNG) {
    HttpRequest request;
    request.url = resolvedEndpointURL(provider, baseEndpoint);
    request.method = QByteArrayLiteral("POST");
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = buildRequestBody(provider, model, prompt, imageBase64PNG);
    request.inactivityTimeout = requestTimeout;
    request.totalDeadline = requestDeadline;
    return request;
}

QString LocalVisionAIService::parseResponse(LocalAIProvider provider, const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull())
        throw JsonReadError(parseError.errorString(), parseError.offset);
    if (!document.isObject())
        throw LocalAIError::invalidResponse();

    const std::optional<QString> text =
        provider == LocalAIProvider::ollama ? ollamaText(document.object()) : lmStudioText(document.object());
    if (!text)
        throw LocalAIError::invalidResponse();
    return text->trimmed();
}

QImage LocalVisionAIService::scaleImageForVisionModel(const QImage& image, int maxDimension) {
    const int longest = std::max(image.width(), image.height());
    if (longest <= maxDimension)
        return image;
    const double scale = double(maxDimension) / longest;
    const int width = roundedToInt(image.width() * scale, 1, INT_MAX, 1);
    const int height = roundedToInt(image.height() * scale, 1, INT_MAX, 1);
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled;
}

QCoro::Task<QString> LocalVisionAIService::analyze(QImage image, LocalAIProvider provider,
                                                   QString baseEndpoint, QString model, QString prompt,
                                                   Scheduler& scheduler) {
    QCoro::Task<QString> encoding = PoolThread::task([image] {
        const QImage scaled = scaleImageForVisionModel(image, maxImageDimension);
        return QString::fromLatin1(ImageExporter::encode(scaled, ExportFormat::png, 0.92).toBase64());
    });
    const QString encoded = co_await std::move(encoding);

    HttpRequest request = buildURLRequest(provider, baseEndpoint, model, prompt, encoded);
    const HttpResponse response = co_await HttpTransfer::send(request, scheduler);
    switch (response.failure) {
    case HttpResponse::Failure::none:
        break;
    case HttpResponse::Failure::timedOut: {
        // Either the silence time-out or the deadline of a reply that kept trickling ended it.
        const Millis limit = response.deadlinePassed ? requestDeadline : requestTimeout;
        throw LocalAIError::timedOut(provider, baseEndpoint,
                                     int(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    }
    case HttpResponse::Failure::transport:
        throw LocalAIError::serverUnreachable(provider, baseEndpoint);
    case HttpResponse::Failure::malformed:
        // The server answered, so it is reachable: its reply simply could not be read.
        throw LocalAIError::invalidResponse();
    case HttpResponse::Failure::cutOff:
        throw LocalAIError::replyCutOff();
    case HttpResponse::Failure::replyTooLarge:
        throw LocalAIError::replyTooLarge(request.maxReplyBytes);
    case HttpResponse::Failure::redirected:
        throw LocalAIError::redirected(response.statusCode.value_or(0), baseEndpoint);
    }
    if (response.statusCode && (*response.statusCode < 200 || *response.statusCode > 299))
        throw LocalAIError::httpError(*response.statusCode, serverErrorText(response.body));
    // A reply may hold megabytes of JSON: it is read on the pool, not on the caller's thread.
    QCoro::Task<QString> parsing =
        PoolThread::task([provider, body = response.body] { return parseResponse(provider, body); });
    try {
        co_return co_await std::move(parsing);
    } catch (const JsonReadError&) {
        // The server answered, so it is reachable: its reply simply was not understood.
        throw LocalAIError::invalidResponse();
    }
}

} // namespace vantorell
