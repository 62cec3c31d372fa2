#include "VantorellCore/Services/HttpTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <memory>

namespace vantorell {

namespace {

// The reply resumes the coroutine from inside its own signal, so nothing Qt owns may be deleted
// synchronously when the coroutine ends.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isTransportError(QNetworkReply::NetworkError error) {
    // Qt reports HTTP error statuses as errors too (201 and up); the codes below that are failures
    // of the connection itself and proxy failures, which also cover a reply cut off after its
    // headers.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

QCoro::Task<HttpResponse> HttpTransfer::send(HttpRequest request, Scheduler& scheduler) {
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager());
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        manager->sendCustomRequest(networkRequest, request.method, request.body));
    QNetworkReply* const rawReply = reply.get();

    bool timedOut = false;
    ScheduledWork inactivityTimer;
    auto restartTimer = [&] {
        inactivityTimer.cancel();
        inactivityTimer = scheduler.after(request.inactivityTimeout, [&timedOut, rawReply] {
            timedOut = true;
            rawReply->abort();
        });
    };
    restartTimer();
    // Qt throttles the progress signals, so arriving bytes are also noticed through readyRead.
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, rawReply, [&] { restartTimer(); });
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, rawReply, [&] { restartTimer(); });
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, [&] { restartTimer(); });
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [&] { restartTimer(); });

    co_await rawReply;
    inactivityTimer.cancel();
    QObject::disconnect(rawReply, nullptr, rawReply, nullptr);

    HttpResponse response;
    if (timedOut) {
        response.failure = HttpResponse::Failure::timedOut;
        co_return response;
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response.statusCode = status.toInt();
    if (isTransportError(rawReply->error()) ||
        (!response.statusCode && rawReply->error() != QNetworkReply::NoError)) {
        response.failure = HttpResponse::Failure::transport;
        response.statusCode.reset();
        co_return response;
    }
    response.body = rawReply->readAll();
    co_return response;
}

} // namespace vantorell
