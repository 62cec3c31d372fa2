#include "VantorellCore/AI/CloudExtractError.h"

#include "VantorellCore/AI/CloudExtractJSONService.h"

namespace vantorell {

CloudExtractError::CloudExtractError(Kind kind, QString message,
                                     std::optional<std::int64_t> retryAfterSeconds,
                                     std::optional<int> statusCode)
    : UserFacingError(std::move(message)), kind_(kind), retryAfterSeconds_(retryAfterSeconds),
      statusCode_(statusCode) {}

CloudExtractError CloudExtractError::rateLimited(QString message,
                                                 std::optional<std::int64_t> retryAfterSeconds) {
    return CloudExtractError(Kind::rateLimited, std::move(message), retryAfterSeconds);
}

CloudExtractError CloudExtractError::payloadTooLarge(QString message) {
    return CloudExtractError(Kind::payloadTooLarge, std::move(message));
}

CloudExtractError CloudExtractError::serviceUnavailable(QString message) {
    return CloudExtractError(Kind::serviceUnavailable, std::move(message));
}

CloudExtractError CloudExtractError::serverError(int statusCode, QString message) {
    return CloudExtractError(Kind::serverError, std::move(message), std::nullopt, statusCode);
}

CloudExtractError CloudExtractError::offline() {
    return CloudExtractError(Kind::offline,
                             QStringLiteral("Connect to the internet to extract structured JSON via %1.")
                                 .arg(CloudExtractJSONService::defaultEndpoint().host()));
}

CloudExtractError CloudExtractError::invalidResponse() {
    return CloudExtractError(Kind::invalidResponse,
                             QStringLiteral("Received an unexpected response from %1. Please try again.")
                                 .arg(CloudExtractJSONService::defaultEndpoint().host()));
}

QString CloudExtractError::title() const {
    switch (kind_) {
    case Kind::rateLimited:
        return QStringLiteral("Daily Cloud Limit Reached");
    case Kind::payloadTooLarge:
        return QStringLiteral("Screenshot Too Large");
    case Kind::serviceUnavailable:
        return QStringLiteral("Cloud Extractor Temporarily Unavailable");
    case Kind::serverError:
        return QStringLiteral("Cloud Extraction Error");
    case Kind::offline:
        return QStringLiteral("You Appear to Be Offline");
    case Kind::invalidResponse:
        return QStringLiteral("Unexpected Response");
    }
    return {};
}

QString CloudExtractError::symbolName() const {
    switch (kind_) {
    case Kind::rateLimited:
        return QStringLiteral("hourglass.circle");
    case Kind::payloadTooLarge:
        return QStringLiteral("arrow.down.right.and.arrow.up.left");
    case Kind::offline:
        return QStringLiteral("wifi.slash");
    case Kind::serviceUnavailable:
    case Kind::serverError:
    case Kind::invalidResponse:
        return QStringLiteral("exclamationmark.icloud");
    }
    return {};
}

bool CloudExtractError::operator==(const CloudExtractError& other) const {
    return kind_ == other.kind_ && message() == other.message() &&
           retryAfterSeconds_ == other.retryAfterSeconds_ && statusCode_ == other.statusCode_;
}

} // namespace vantorell
