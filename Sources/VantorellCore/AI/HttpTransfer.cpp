#include "VantorellCore/AI/HttpTransfer.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <memory>

namespace vantorell {

namespace {

// The socket resumes the exchange from inside its own signals, so it may not be deleted
// synchronously when the exchange ends.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The most that is read of everything around the body: the heads (interim ones included), the
// chunk-size lines beyond their digits, and the trailers. None of it is bounded by the reply cap,
// so without this a server could keep a reply from ever ending for as long as the deadline lasts.
constexpr qsizetype maxFramingBytes = 64 * 1024;
// The most the socket reads ahead of what the exchange has taken: reading stops there, so a
// server sending faster than the reply is examined only fills the kernel's buffers.
constexpr qint64 socketReadAhead = 256 * 1024;
// The most a chunk-size or trailer line may take.
constexpr qsizetype maxChunkLineBytes = 4 * 1024;
// The digits of a chunk size that cost nothing against maxFramingBytes: every size the reply cap
// allows fits in them, so only extensions and padding are counted.
constexpr qsizetype freeChunkSizeDigits = 16;

// What is known of the reply while it arrives. HTTP/1.1 on one connection per request, closed at
// the end: the body's length comes from Content-Length, from chunked framing, or from the end
// of the connection.
struct ReplyReader {
    enum class Framing { none, length, chunked, untilClose };
    enum class ChunkState { size, data, dataEnd, trailer };
    enum class Step { more, done, failed };

    qint64 maxBodyBytes = 0;
    bool headRequest = false;

    QByteArray pending;
    bool headDone = false;
    std::optional<int> statusCode;
    Framing framing = Framing::none;
    qint64 remaining = 0;
    ChunkState chunkState = ChunkState::size;
    QByteArray body;
    // Bytes of heads, chunk lines and trailers taken so far, counted against maxFramingBytes.
    qsizetype framingBytes = 0;
    HttpResponse::Failure failure = HttpResponse::Failure::none;
    // Whether any byte of a reply came.
    bool answered = false;

    Step fail(HttpResponse::Failure why) {
        failure = why;
        return Step::failed;
    }

    // A reply that never finishes its framing is not one that can be read.
    bool framingExceeded(qsizetype count) const { return framingBytes + count > maxFramingBytes; }
    Step spendOnFraming(qsizetype count) {
        if (framingExceeded(count))
            return fail(HttpResponse::Failure::malformed);
        framingBytes += count;
        return Step::more;
    }

    // Takes newly arrived bytes.
    Step take(const QByteArray& bytes) {
        answered = answered || !bytes.isEmpty();
        pending.append(bytes);
        while (!headDone) {
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                return framingExceeded(pending.size()) ? fail(HttpResponse::Failure::malformed) : Step::more;
            if (spendOnFraming(end + 4) == Step::failed)
                return Step::failed;
            const QByteArray head = pending.left(end);
            pending.remove(0, end + 4);
            const Step step = readHead(head);
            if (step != Step::more || headDone)
                break;
        }
        if (!headDone || failure != HttpResponse::Failure::none)
            return failure != HttpResponse::Failure::none ? Step::failed : Step::more;
        return readBody();
    }

    Step readHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool numeric = false;
        const int code = parts.size() >= 2 ? parts.at(1).toInt(&numeric) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !numeric || code < 100 || code > 999)
            return fail(HttpResponse::Failure::malformed);
        // Interim answers come before the real one.
        if (code < 200)
            return Step::more;
        statusCode = code;
        headDone = true;

        std::optional<qint64> contentLength;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool valid = false;
                const qint64 length = value.toLongLong(&valid);
                if (!valid || length < 0)
                    return fail(HttpResponse::Failure::malformed);
                contentLength = length;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().endsWith("chunked");
            }
        }
        if (code >= 300 && code <= 399)
            return fail(HttpResponse::Failure::redirected);
        if (headRequest || code == 204 || code == 304) {
            framing = Framing::none;
        } else if (chunked) {
            framing = Framing::chunked;
        } else if (contentLength) {
            if (*contentLength > maxBodyBytes)
                return fail(HttpResponse::Failure::replyTooLarge);
            framing = Framing::length;
            remaining = *contentLength;
        } else {
            framing = Framing::untilClose;
        }
        return Step::more;
    }

    Step keep(qsizetype count) {
        if (body.size() + count > maxBodyBytes)
            return fail(HttpResponse::Failure::replyTooLarge);
        body.append(pending.constData(), count);
        pending.remove(0, count);
        return Step::more;
    }

    Step readBody() {
        switch (framing) {
        case Framing::none:
            return Step::done;
        case Framing::untilClose:
            return keep(pending.size());
        case Framing::length: {
            const qsizetype count = qsizetype(std::min<qint64>(remaining, pending.size()));
            if (keep(count) == Step::failed)
                return Step::failed;
            remaining -= count;
            return remaining == 0 ? Step::done : Step::more;
        }
        case Framing::chunked:
            return readChunks();
        }
        return Step::more;
    }

    Step readChunks() {
        for (;;) {
            switch (chunkState) {
            case ChunkState::size:
            case ChunkState::trailer: {
                const qsizetype end = pending.indexOf("\r\n");
                if (end < 0)
                    return pending.size() > maxChunkLineBytes || framingExceeded(pending.size())
                               ? fail(HttpResponse::Failure::malformed)
                               : Step::more;
                if (end > maxChunkLineBytes)
                    return fail(HttpResponse::Failure::malformed);
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                if (chunkState == ChunkState::trailer) {
                    if (line.isEmpty())
                        return Step::done;
                    if (spendOnFraming(end + 2) == Step::failed)
                        return Step::failed;
                    continue;
                }
                qsizetype digits = 0;
                while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line.at(digits))))
                    ++digits;
                if (spendOnFraming(end - std::min(digits, freeChunkSizeDigits)) == Step::failed)
                    return Step::failed;
                const qsizetype extension = line.indexOf(';');
                const QByteArray sizeText = (extension < 0 ? line : line.left(extension)).trimmed();
                // Hex digits and nothing else: no sign, no "0x", nothing past 64 bits. A size line that
                // cannot be read arrived whole, so the reply was not understood rather than cut off.
                bool valid = !sizeText.isEmpty() && std::ranges::all_of(sizeText, [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                });
                const qint64 size = valid ? sizeText.toLongLong(&valid, 16) : 0;
                if (!valid)
                    return fail(HttpResponse::Failure::malformed);
                if (size > maxBodyBytes - body.size())
                    return fail(HttpResponse::Failure::replyTooLarge);
                remaining = size;
                chunkState = size == 0 ? ChunkState::trailer : ChunkState::data;
                continue;
            }
            case ChunkState::data: {
                const qsizetype count = qsizetype(std::min<qint64>(remaining, pending.size()));
                if (keep(count) == Step::failed)
                    return Step::failed;
                remaining -= count;
                if (remaining > 0)
                    return Step::more;
                chunkState = ChunkState::dataEnd;
                continue;
            }
            case ChunkState::dataEnd:
                if (pending.size() < 2)
                    return Step::more;
                if (!pending.startsWith("\r\n"))
                    return fail(HttpResponse::Failure::cutOff);
                pending.remove(0, 2);
                chunkState = ChunkState::size;
                continue;
            }
        }
    }

    // The connection ended: complete when the body runs to the end of the connection.
    Step closed() {
        // A server that began to answer and stopped cut its reply off; one that sent nothing is
        // as good as not there.
        if (!headDone)
            return fail(answered ? HttpResponse::Failure::cutOff : HttpResponse::Failure::transport);
        if (framing == Framing::untilClose || framing == Framing::none)
            return Step::done;
        return fail(HttpResponse::Failure::cutOff);
    }
};

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestHead(const HttpRequest& request) {
    QByteArray target = request.url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray head =
        request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(request.url) + "\r\n";
    for (const auto& [name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT")
        head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// Resumes the exchange once it has an outcome, from the event loop rather than from inside a
// socket signal.
struct Completion {
    bool done = false;
    std::coroutine_handle<> waiting;

    // Refers to the completion, which stays put while awaiters may be copied.
    struct Awaiter {
        Completion& completion;
        bool await_ready() const noexcept { return completion.done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion.waiting = handle; }
        void await_resume() const noexcept {}
    };
};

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
    const QString scheme = request.url.scheme().toLower();
    const bool encrypted = scheme == QLatin1String("https");
    if ((!encrypted && scheme != QLatin1String("http")) || request.url.host().isEmpty()) {
        HttpResponse response;
        response.failure = HttpResponse::Failure::transport;
        co_return response;
    }

    std::unique_ptr<QTcpSocket, DeleteLater> socket(encrypted ? new QSslSocket() : new QTcpSocket());
    QTcpSocket* const rawSocket = socket.get();
    rawSocket->setReadBufferSize(socketReadAhead);

    ReplyReader reader;
    reader.maxBodyBytes = request.maxReplyBytes;
    reader.headRequest = request.method == "HEAD";
    Completion completion;
    ScheduledWork inactivityTimer;
    ScheduledWork deadline;
    // Carries the resumption; deleted with the exchange, which cancels a resumption still due.
    const std::unique_ptr<QObject> resumer = std::make_unique<QObject>();
    // However the exchange ends, also when its task is dropped while it waits, nothing that
    // refers to it may run afterwards.
    struct Detach {
        QTcpSocket* socket;
        ScheduledWork& inactivityTimer;
        ScheduledWork& deadline;
        ~Detach() {
            inactivityTimer.cancel();
            deadline.cancel();
            QObject::disconnect(socket, nullptr, socket, nullptr);
            socket->abort();
        }
    } detach{rawSocket, inactivityTimer, deadline};

    // Ends the exchange. A reply given up has its connection dropped at once, so the server's
    // further writes fail instead of being read and thrown away.
    auto finish = [&](ReplyReader::Step step) {
        if (completion.done || step == ReplyReader::Step::more)
            return;
        completion.done = true;
        inactivityTimer.cancel();
        deadline.cancel();
        QObject::disconnect(rawSocket, nullptr, rawSocket, nullptr);
        rawSocket->abort();
        QTimer::singleShot(0, resumer.get(), [&completion] {
            if (completion.waiting)
                completion.waiting.resume();
        });
    };
    auto giveUp = [&](HttpResponse::Failure why) { finish(reader.fail(why)); };
    bool deadlinePassed = false;
    auto restartTimer = [&] {
        inactivityTimer.cancel();
        inactivityTimer = scheduler.after(request.inactivityTimeout,
                                          [&giveUp] { giveUp(HttpResponse::Failure::timedOut); });
    };
    auto takeArrivedBytes = [&] {
        restartTimer();
        while (!completion.done && rawSocket->bytesAvailable() > 0)
            finish(reader.take(rawSocket->read(socketReadAhead)));
    };
    auto connectionEnded = [&] {
        takeArrivedBytes();
        finish(reader.closed());
    };

    restartTimer();
    if (request.totalDeadline > Millis::zero())
        deadline = scheduler.after(request.totalDeadline, [&giveUp, &deadlinePassed] {
            deadlinePassed = true;
            giveUp(HttpResponse::Failure::timedOut);
        });

    const QByteArray head = requestHead(request);
    auto sendRequest = [&] {
        restartTimer();
        rawSocket->write(head);
        rawSocket->write(request.body);
    };
    QObject::connect(rawSocket, &QTcpSocket::readyRead, rawSocket, takeArrivedBytes);
    QObject::connect(rawSocket, &QTcpSocket::bytesWritten, rawSocket, [&] { restartTimer(); });
    QObject::connect(rawSocket, &QTcpSocket::disconnected, rawSocket, connectionEnded);
    QObject::connect(rawSocket, &QTcpSocket::errorOccurred, rawSocket, connectionEnded);
    const quint16 port = quint16(request.url.port(encrypted ? 443 : 80));
    if (encrypted) {
        auto* const tls = static_cast<QSslSocket*>(rawSocket);
        QObject::connect(tls, &QSslSocket::encrypted, tls, sendRequest);
        tls->connectToHostEncrypted(request.url.host(), port);
    } else {
        QObject::connect(rawSocket, &QTcpSocket::connected, rawSocket, sendRequest);
        rawSocket->connectToHost(request.url.host(), port);
    }

    co_await Completion::Awaiter{completion};

    HttpResponse response;
    response.bytesReceived = reader.body.size();
    response.failure = reader.failure;
    response.deadlinePassed = deadlinePassed && reader.failure == HttpResponse::Failure::timedOut;
    switch (reader.failure) {
    case HttpResponse::Failure::none:
        response.statusCode = reader.statusCode;
        response.body = std::move(reader.body);
        break;
    case HttpResponse::Failure::redirected:
        response.statusCode = reader.statusCode;
        break;
    default:
        break;
    }
    co_return response;
}

} // namespace vantorell
