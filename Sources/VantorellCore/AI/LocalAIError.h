#pragma once

#include "VantorellCore/Preferences/LocalAIProvider.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QString>

#include <optional>

namespace vantorell {

// Why a local vision model gave no answer.
class LocalAIError : public UserFacingError {
public:
    enum class Kind {
        invalidEndpoint,
        serverUnreachable,
        httpError,
        invalidResponse,
        redirected,
        replyCutOff,
        replyTooLarge,
        timedOut,
        screenshotNotEncoded
    };

    // `endpoint` is the base address exactly as configured.
    static LocalAIError invalidEndpoint(QString endpoint);
    static LocalAIError serverUnreachable(LocalAIProvider provider, QString endpoint);
    static LocalAIError httpError(int statusCode, QString message);
    static LocalAIError invalidResponse();
    // The server pointed elsewhere; the screenshot is not sent on.
    static LocalAIError redirected(int statusCode, QString endpoint);
    static LocalAIError replyCutOff();
    static LocalAIError replyTooLarge(qint64 limitBytes);
    // The server took the request but had not answered after `seconds`.
    static LocalAIError timedOut(LocalAIProvider provider, QString endpoint, int seconds);
    // Nothing was sent: the screenshot could not be made into a PNG.
    static LocalAIError screenshotNotEncoded(QString reason);

    // The heading of the error card: what went wrong, in a few words.
    QString title() const;

    Kind kind() const noexcept { return kind_; }
    // The endpoint of invalidEndpoint, serverUnreachable, redirected and timedOut.
    const QString& endpoint() const noexcept { return endpoint_; }
    std::optional<LocalAIProvider> provider() const noexcept { return provider_; }
    std::optional<int> statusCode() const noexcept { return statusCode_; }
    // The server's own text of httpError, trimmed to a readable length.
    const QString& serverMessage() const noexcept { return serverMessage_; }

    bool operator==(const LocalAIError& other) const;

private:
    LocalAIError(Kind kind, QString message);

    Kind kind_;
    QString endpoint_;
    std::optional<LocalAIProvider> provider_;
    std::optional<int> statusCode_;
    QString serverMessage_;
};

// A reply that is not JSON at all, as the JSON reader describes it.
class JsonReadError : public UserFacingError {
public:
    JsonReadError(QString description, int offset);

    int offset() const noexcept { return offset_; }

private:
    int offset_;
};

} // namespace vantorell
