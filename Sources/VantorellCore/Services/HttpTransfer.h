#pragma once

#include "VantorellCore/Support/Scheduler.h"

#include <QByteArray>
#include <QList>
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

    bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
    enum class Failure {
        none,
        // Nothing moved for the whole inactivity time-out.
        timedOut,
        // No usable answer: refused, unreachable, name not found, cut off mid-reply, TLS failure.
        transport,
    };

    Failure failure = Failure::none;
    // Present for every answer that came from an HTTP server, error statuses included.
    std::optional<int> statusCode;
    QByteArray body;
};

// Sends requests once, without retries, on the calling thread's event loop.
class HttpTransfer {
public:
    // The time-out restarts whenever bytes go out or come in, so a slow but steady upload of a
    // large screenshot is not cut off; `scheduler` supplies the clock.
    static QCoro::Task<HttpResponse> send(HttpRequest request, Scheduler& scheduler);
};

} // namespace vantorell
