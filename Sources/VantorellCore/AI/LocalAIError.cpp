#include "VantorellCore/AI/LocalAIError.h"

#include "VantorellCore/AI/HttpTransfer.h"

namespace vantorell {

LocalAIError::LocalAIError(Kind kind, QString message) : UserFacingError(std::move(message)), kind_(kind) {}

LocalAIError LocalAIError::invalidEndpoint(QString endpoint) {
    LocalAIError error(Kind::invalidEndpoint, QStringLiteral("Invalid local AI endpoint URL: ") + endpoint);
    error.endpoint_ = std::move(endpoint);
    return error;
}

LocalAIError LocalAIError::serverUnreachable(LocalAIProvider provider, QString endpoint) {
    LocalAIError error(Kind::serverUnreachable, QStringLiteral("Could not connect to ") +
                                                    displayName(provider) + QStringLiteral(" at ") +
                                                    endpoint + QStringLiteral(". ") + setupHint(provider));
    error.endpoint_ = std::move(endpoint);
    error.provider_ = provider;
    return error;
}

LocalAIError LocalAIError::redirected(int statusCode, QString endpoint) {
    LocalAIError error(Kind::redirected, QStringLiteral("The local AI server at ") + endpoint +
                                             QStringLiteral(" answered with a redirect (HTTP %1), which is not "
                                                            "followed. Set the endpoint to the server's own address.")
                                                 .arg(statusCode));
    error.endpoint_ = std::move(endpoint);
    error.statusCode_ = statusCode;
    return error;
}

LocalAIError LocalAIError::replyCutOff() {
    return LocalAIError(Kind::replyCutOff, QStringLiteral("The reply from the local AI server was cut off."));
}

LocalAIError LocalAIError::replyTooLarge(qint64 limitBytes) {
    return LocalAIError(Kind::replyTooLarge,
                        QStringLiteral("The reply from the local AI server was larger than %1 MB and was not read.")
                            .arg(limitBytes / (1024 * 1024)));
}

LocalAIError LocalAIError::timedOut(LocalAIProvider provider, QString endpoint, int seconds) {
    LocalAIError error(Kind::timedOut,
                       displayName(provider) + QStringLiteral(" at ") + endpoint +
                           QStringLiteral(" did not answer within %1 s. The model may still be loading or be "
                                          "too large for this computer: try again, or choose a smaller model "
                                          "in Preferences.")
                               .arg(seconds));
    error.endpoint_ = std::move(endpoint);
    error.provider_ = provider;
    return error;
}

LocalAIError LocalAIError::screenshotNotEncoded(QString reason) {
    LocalAIError error(Kind::screenshotNotEncoded,
                       QStringLiteral("The screenshot could not be prepared for the local AI server: ") +
                           reason);
    error.serverMessage_ = std::move(reason);
    return error;
}

QString LocalAIError::title() const {
    switch (kind_) {
    case Kind::invalidEndpoint:
        return QStringLiteral("Local AI Endpoint Not Valid");
    case Kind::serverUnreachable:
        return QStringLiteral("Local Model Server Not Reachable");
    case Kind::httpError:
        return QStringLiteral("Local Model Server Returned an Error");
    case Kind::invalidResponse:
        return QStringLiteral("Local Model Reply Not Understood");
    case Kind::redirected:
        return QStringLiteral("Local Model Server Redirected the Request");
    case Kind::replyCutOff:
        return QStringLiteral("Local Model Reply Cut Off");
    case Kind::replyTooLarge:
        return QStringLiteral("Local Model Reply Too Large");
    case Kind::timedOut:
        return QStringLiteral("No Answer from the Local Model Server");
    case Kind::screenshotNotEncoded:
        return QStringLiteral("Screenshot Not Sent");
    }
    return {};
}

LocalAIError LocalAIError::httpError(int statusCode, QString message) {
    message = trimmedServerText(message);
    LocalAIError error(Kind::httpError,
                       QStringLiteral("Local AI server returned HTTP %1: ").arg(statusCode) + message);
    error.statusCode_ = statusCode;
    error.serverMessage_ = std::move(message);
    return error;
}

LocalAIError LocalAIError::invalidResponse() {
    return LocalAIError(Kind::invalidResponse,
                        QStringLiteral("Received an unexpected response format from the local AI server."));
}

bool LocalAIError::operator==(const LocalAIError& other) const {
    return kind_ == other.kind_ && endpoint_ == other.endpoint_ && provider_ == other.provider_ &&
           statusCode_ == other.statusCode_ && serverMessage_ == other.serverMessage_;
}

JsonReadError::JsonReadError(QString description, int offset)
    : UserFacingError(std::move(description)), offset_(offset) {}

} // namespace vantorell
