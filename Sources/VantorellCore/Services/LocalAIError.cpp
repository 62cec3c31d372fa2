#include "VantorellCore/Services/LocalAIError.h"

#include "VantorellCore/Services/HttpTransfer.h"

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
