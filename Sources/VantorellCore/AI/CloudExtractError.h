#pragma once

#include "VantorellCore/Support/UserFacingError.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vantorell {

// Why a cloud extraction produced no JSON. Each case has the title, icon and message of the error
// card the AI window shows for it.
class CloudExtractError : public UserFacingError {
public:
    enum class Kind {
        rateLimited,
        payloadTooLarge,
        serviceUnavailable,
        serverError,
        offline,
        invalidResponse
    };

    static CloudExtractError rateLimited(QString message, std::optional<std::int64_t> retryAfterSeconds);
    static CloudExtractError payloadTooLarge(QString message);
    static CloudExtractError serviceUnavailable(QString message);
    // The status code is carried for the caller; the message does not repeat it.
    static CloudExtractError serverError(int statusCode, QString message);
    static CloudExtractError offline();
    static CloudExtractError invalidResponse();

    Kind kind() const noexcept { return kind_; }
    QString title() const;
    QString symbolName() const;
    std::optional<std::int64_t> retryAfterSeconds() const noexcept { return retryAfterSeconds_; }
    std::optional<int> statusCode() const noexcept { return statusCode_; }

    bool operator==(const CloudExtractError& other) const;

private:
    CloudExtractError(Kind kind, QString message,
                      std::optional<std::int64_t> retryAfterSeconds = std::nullopt,
                      std::optional<int> statusCode = std::nullopt);

    Kind kind_;
    std::optional<std::int64_t> retryAfterSeconds_;
    std::optional<int> statusCode_;
};

} // namespace vantorell
