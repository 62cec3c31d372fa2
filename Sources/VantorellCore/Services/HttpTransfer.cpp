#include "VantorellCore/Services/HttpTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include <algorithm>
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

QString trimmedServerText(const QString& text, qsizetype maxCharacters) {
    if (text.size() <= maxCharacters)
        return text;
    qsizetype cut = maxCharacters;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QCoro::Task<HttpResponse> HttpTransfer::send(HttpRequest request, Scheduler& scheduler) {
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager());
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        manager->sendCustomRequest(networkRequest, request.method, request.body));
    QNetworkReply* const rawReply = reply.get();
    // Qt's network thread reads ahead only this far, so the bytes held while the cap is checked
    // stay small however fast the server sends.
    rawReply->setReadBufferSize(std::min<qint64>(request.maxReplyBytes, 256 * 1024));

    HttpResponse::Failure givenUp = HttpResponse::Failure::none;
    auto giveUp = [&givenUp, rawReply](HttpResponse::Failure why) {
        if (givenUp != HttpResponse::Failure::none)
            return;
        givenUp = why;
        rawReply->abort();
    };

    ScheduledWork inactivityTimer;
    auto restartTimer = [&] {
        inactivityTimer.cancel();
        inactivityTimer =
            scheduler.after(request.inactivityTimeout, [&giveUp] { giveUp(HttpResponse::Failure::timedOut); });
    };
    restartTimer();
    ScheduledWork deadline;
    if (request.totalDeadline > Millis::zero())
        deadline = scheduler.after(request.totalDeadline, [&giveUp] { giveUp(HttpResponse::Failure::timedOut); });

    // The body is taken as it arrives, so that its size is known at every moment and nothing
    // beyond the cap is ever held.
    QByteArray body;
    auto takeArrivedBytes = [&] {
        restartTimer();
        const qint64 available = rawReply->bytesAvailable();
        if (available <= 0)
            return;
        if (body.size() + available > request.maxReplyBytes) {
            giveUp(HttpResponse::Failure::replyTooLarge);
            return;
        }
        body.append(rawReply->read(available));
    };
    auto checkAnnouncedSize = [&] {
        restartTimer();
        const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.maxReplyBytes)
            giveUp(HttpResponse::Failure::replyTooLarge);
    };
    // Qt throttles the progress signals, so arriving bytes are also noticed through readyRead.
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, rawReply, [&] { restartTimer(); });
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, rawReply, [&] { restartTimer(); });
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, checkAnnouncedSize);
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, takeArrivedBytes);

    co_await rawReply;
    inactivityTimer.cancel();
    deadline.cancel();
    if (givenUp == HttpResponse::Failure::none)
        takeArrivedBytes();
    inactivityTimer.cancel();
    QObject::disconnect(rawReply, nullptr, rawReply, nullptr);

    HttpResponse response;
    response.bytesReceived = body.size();
    if (givenUp != HttpResponse::Failure::none) {
        response.failure = givenUp;
        co_return response;
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response.statusCode = status.toInt();
    if (response.statusCode && *response.statusCode >= 300 && *response.statusCode <= 399) {
        response.failure = HttpResponse::Failure::redirected;
        co_return response;
    }
    if (isTransportError(rawReply->error()) ||
        (!response.statusCode && rawReply->error() != QNetworkReply::NoError)) {
        // Headers came, then the connection ended early: the server did answer.
        response.failure = response.statusCode ? HttpResponse::Failure::cutOff : HttpResponse::Failure::transport;
        response.statusCode.reset();
        co_return response;
    }
    response.body = std::move(body);
    co_return response;
}

} // namespace vantorell
