#pragma once

#include "VantorellCore/Support/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <utility>

namespace vantorell {

// One HTTP request as the AI clients build it: everything that goes on the wire, plus how long
// the transfer may stay silent before it is given up.
struct HttpRequest {
    QUrl url;
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Millis inactivityTimeout{0};
    // However steadily bytes trickle in, the whole exchange ends by then; zero means no limit.
    Millis totalDeadline{0};
    // A reply body larger than this is given up as it arrives instead of being kept whole.
    qint64 maxReplyBytes = defaultMaxReplyBytes;

    static constexpr qint64 defaultMaxReplyBytes = 8 * 1024 * 1024;

    bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
    enum class Failure {
        none,
        // Nothing moved for the whole inactivity time-out.
        timedOut,
        // No answer: refused, unreachable, name not found, TLS failure, or closed before a byte came.
        transport,
        // The server answered, but not in HTTP that can be read: a status line that is not HTTP, a
        // length or chunk size that is not a number, or heads, chunk lines or trailers that run past what any
        // server needs (64 KB in all).
        malformed,
        // The server answered, but the body stopped short of what its headers announced.
        cutOff,
        // The body grew past the request's maxReplyBytes.
        replyTooLarge,
        // The server sent the request elsewhere (a 3xx status); redirects are never followed, so
        // a screenshot is only ever sent to the address the user configured.
        redirected,
    };

    Failure failure = Failure::none;
    // With `timedOut`: the whole-request deadline ended it, not a silence.
    bool deadlinePassed = false;
    // Present for every answer that came from an HTTP server, error statuses included.
    std::optional<int> statusCode;
    QByteArray body;
    // Body bytes taken in, also of a reply given up; never more than the request's cap.
    qint64 bytesReceived = 0;
};

// A server's text for an error message: at most `maxCharacters`, cut with an ellipsis.
QString trimmedServerText(const QString& text, qsizetype maxCharacters = 300);

// Sends requests once, without retries, on the calling thread's event loop: HTTP/1.1 over one
// connection per request (TLS for https), read no faster than the reply is examined, and dropped
// as soon as the reply is given up.
class HttpTransfer {
public:
    // The silence time-out restarts whenever bytes go out or come in, so a slow but steady upload
    // of a large screenshot is not cut off; the total deadline bounds a reply that drips in
    // forever. `scheduler` supplies the clock.
    static QCoro::Task<HttpResponse> send(HttpRequest request, Scheduler& scheduler);
};

} // namespace vantorell
