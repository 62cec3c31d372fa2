#include "VantorellCore/AI/HttpTransfer.h"

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"
#include "StreamingHttpServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::waitUntil;
using testing::watchTask;

// Manual time that also counts how often the transfer (re)starts its silence timer.
class CountingScheduler final : public Scheduler {
public:
    SteadyTime now() const override { return manual.now(); }
    ScheduledWork after(Millis delay, std::function<void()> work) override {
        ++timersStarted;
        return manual.after(delay, std::move(work));
    }
    ScheduledWork every(Millis interval, std::function<void()> work) override {
        return manual.every(interval, std::move(work));
    }

    testing::ManualScheduler manual;
    int timersStarted = 0;
};

TEST(HttpTransferTest, IncomingBytesRestartTheSilenceTimeout) {
    LoopbackHttpServer server;
    server.neverAnswer();
    CountingScheduler scheduler;
    HttpRequest request{server.url("/slow"), "GET", {}, {}, 90s};
    auto outcome = watchTask(HttpTransfer::send(request, scheduler));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));

    scheduler.manual.advance(50s);
    const int startedBefore = scheduler.timersStarted;
    server.sendOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello");
    ASSERT_TRUE(waitUntil([&] { return scheduler.timersStarted > startedBefore; }));

    // 100 s after sending, but only 50 s after the last bytes came in.
    scheduler.manual.advance(50s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->finished);

    scheduler.manual.advance(90s);
    ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
    const HttpResponse response = outcome->get();
    EXPECT_EQ(response.failure, HttpResponse::Failure::timedOut);
    EXPECT_EQ(response.statusCode, std::nullopt);
}

// What a hostile or broken server can send back, and how each exchange must end: within its
// deadline, with its own failure, holding no more of the body than the cap.
TEST(HttpTransferTest, HostileRepliesEndWithTheirOwnFailureAndBoundedBytes) {
    constexpr qint64 cap = 256 * 1024;
    const QByteArray piece(16 * 1024, 'x');
    struct Case {
        const char* name;
        std::function<void(LoopbackHttpServer&, LoopbackHttpServer& elsewhere, CountingScheduler&)> serve;
        HttpResponse::Failure expected;
        std::optional<int> expectedStatus;
    };
    const Case cases[] = {
        {"announced size over the cap",
         [&](LoopbackHttpServer& server, LoopbackHttpServer&, CountingScheduler&) {
             server.streamOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n", piece,
                                             12800);
         },
         HttpResponse::Failure::replyTooLarge, std::nullopt},
        {"endless chunked reply",
         [&](LoopbackHttpServer& server, LoopbackHttpServer&, CountingScheduler&) {
             const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
             server.streamOnNewestConnection("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk,
                                             1024);
         },
         HttpResponse::Failure::replyTooLarge, std::nullopt},
        {"one byte every 30 s",
         [&](LoopbackHttpServer& server, LoopbackHttpServer&, CountingScheduler& scheduler) {
             server.sendOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
             for (int i = 0; i < 4; ++i) {
                 const int started = scheduler.timersStarted;
                 server.sendOnNewestConnection("y");
                 ASSERT_TRUE(waitUntil([&] { return scheduler.timersStarted > started; }));
                 scheduler.manual.advance(30s);
             }
         },
         HttpResponse::Failure::timedOut, std::nullopt},
        {"redirect to another origin",
         [&](LoopbackHttpServer& server, LoopbackHttpServer& elsewhere, CountingScheduler&) {
             server.sendOnNewestConnection(
                 "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.url("/steal").toEncoded() +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         },
         HttpResponse::Failure::redirected, 307},
        {"permanent redirect",
         [&](LoopbackHttpServer& server, LoopbackHttpServer& elsewhere, CountingScheduler&) {
             server.sendOnNewestConnection(
                 "HTTP/1.1 308 Permanent Redirect\r\nLocation: " + elsewhere.url("/steal").toEncoded() +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         },
         HttpResponse::Failure::redirected, 308},
        {"body shorter than announced",
         [&](LoopbackHttpServer& server, LoopbackHttpServer&, CountingScheduler&) {
             server.sendOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"resp");
             server.closeNewestConnection();
         },
         HttpResponse::Failure::cutOff, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LoopbackHttpServer server;
        LoopbackHttpServer elsewhere;
        server.neverAnswer();
        CountingScheduler scheduler;
        HttpRequest request{server.url("/api/generate"), "POST", {}, "screenshot", 90s};
        request.totalDeadline = 120s;
        request.maxReplyBytes = cap;
        auto outcome = watchTask(HttpTransfer::send(request, scheduler));
        ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));

        testCase.serve(server, elsewhere, scheduler);
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
        const HttpResponse response = outcome->get();
        EXPECT_EQ(response.failure, testCase.expected);
        EXPECT_EQ(response.statusCode, testCase.expectedStatus);
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_LE(response.bytesReceived, cap);
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }
}

// Resident memory of this process, in bytes.
qint64 residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// A server on a thread of its own pours a reply far past the cap as fast as the client takes it.
// Once the cap is reached the client must stop reading and close the connection, so the server's
// writes fail: what it managed to send is bounded by the cap and the kernel's socket buffers, and
// the memory of the process does not grow with the stream.
TEST(HttpTransferTest, AReplyPastTheCapIsRefusedOnTheWire) {
    constexpr qint64 cap = HttpRequest::defaultMaxReplyBytes;
    const qint64 sentBound = cap + testing::StreamingHttpServer::inFlightBound();
    const QByteArray piece(64 * 1024, 'x');
    constexpr qint64 pieces = 16 * 1024; // 1 GiB
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray piece;
    };
    const Case cases[] = {
        {"no length, ends when the server closes", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", piece},
        {"no length, HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n", piece},
        {"no length, keep-alive", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", piece},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk},
        {"announced length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", piece},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const qint64 residentBefore = residentBytes();
        testing::StreamingHttpServer server(testCase.head, testCase.piece, pieces);
        testing::ManualScheduler scheduler;
        HttpRequest request{server.url("/api/generate"), "POST", {}, "screenshot", 90s};
        request.totalDeadline = 120s;
        auto outcome = watchTask(HttpTransfer::send(request, scheduler));
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 120s));
        EXPECT_EQ(outcome->get().failure, HttpResponse::Failure::replyTooLarge);
        EXPECT_LE(outcome->get().bytesReceived, cap);

        // The server's writes fail once the client has closed; keep the loop turning meanwhile.
        ASSERT_TRUE(waitUntil([&] { return server.finished(); }, 120s));
        EXPECT_TRUE(server.refusedByClient());
        EXPECT_LE(server.bodyBytesSent(), sentBound);
        EXPECT_LE(residentBytes() - residentBefore, 128 * 1024 * 1024);
    }
}

// Replies that never finish what surrounds the body: interim heads without end, chunk lines whose
// extensions go on and on, trailers that never stop. None of it is body, so the reply cap does not
// end them; the exchange must fail as a reply that cannot be read once 64 KB of it have come, and
// close the connection then rather than read on until the deadline (which the manual clock never
// reaches).
TEST(HttpTransferTest, RepliesThatNeverEndTheirFramingFailOnceItPassesTheLimit) {
    using testing::StreamingHttpServer;
    std::vector<StreamingHttpServer::EndlessFraming> cases = StreamingHttpServer::endlessFramings();
    cases.push_back(
        {"one chunk line that never ends",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;padding=", QByteArray(1000, 'p')});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.head, c.piece, StreamingHttpServer::endlessBytes / c.piece.size());
        testing::ManualScheduler scheduler;
        HttpRequest request{server.url("/api/generate"), "POST", {}, "screenshot", 90s};
        request.totalDeadline = 120s;
        auto outcome = watchTask(HttpTransfer::send(request, scheduler));
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 120s));
        EXPECT_EQ(outcome->get().failure, HttpResponse::Failure::malformed);
        EXPECT_FALSE(outcome->get().deadlinePassed);
        EXPECT_EQ(outcome->get().statusCode, std::nullopt);
        EXPECT_TRUE(outcome->get().body.isEmpty());

        ASSERT_TRUE(waitUntil([&] { return server.finished(); }, 120s));
        EXPECT_TRUE(server.refusedByClient());
        EXPECT_LE(server.bodyBytesSent(), 64 * 1024 + testing::StreamingHttpServer::inFlightBound());
    }
}

// What a real server sends stays well within the limit and is read whole: an interim head, a head
// with many large headers, a body in many small chunks (whose size lines cost nothing), a few
// chunk extensions and trailers.
TEST(HttpTransferTest, LargeHeadsAndTrailersUnderTheLimitAreReadWhole) {
    QByteArray reply = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 40; ++i)
        reply += "X-Header-" + QByteArray::number(i) + ": " + QByteArray(1000, 'h') + "\r\n";
    reply += "Transfer-Encoding: chunked\r\n\r\n";
    QByteArray body;
    for (int i = 0; i < 20'000; ++i) {
        const char byte = char('a' + i % 26);
        body += byte;
        reply += (i % 1000 == 0 ? QByteArray("1;name=value") : QByteArray("1")) + "\r\n" + byte + "\r\n";
    }
    // Sizes as servers also write them: capitals, leading zeros past 16 digits, space before an
    // extension.
    const QByteArray letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    body += letters + letters.left(3);
    reply += "0000000000000000001A\r\n" + letters + "\r\n3 ;name=value\r\n" + letters.left(3) + "\r\n";
    reply += "0\r\n";
    for (int i = 0; i < 10; ++i)
        reply += "X-Trailer-" + QByteArray::number(i) + ": " + QByteArray(1000, 't') + "\r\n";
    reply += "\r\n";

    LoopbackHttpServer server;
    server.replyRaw(reply);
    testing::ManualScheduler scheduler;
    HttpRequest request{server.url("/api/generate"), "POST", {}, "screenshot", 90s};
    auto outcome = watchTask(HttpTransfer::send(request, scheduler));
    ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
    const HttpResponse response = outcome->get();
    EXPECT_EQ(response.failure, HttpResponse::Failure::none);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, body);
}

// A server on loopback that speaks TLS with a certificate for 127.0.0.1 that no system trusts. It
// answers each request with `head`, then `piece` up to `maxPieces` times at the client's pace.
class LoopbackTlsServer {
public:
    LoopbackTlsServer(QByteArray head, QByteArray piece, qint64 maxPieces)
        : head_(std::move(head)), piece_(std::move(piece)), maxPieces_(maxPieces) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate());
        QFile keyFile(QStringLiteral(VANTORELL_FIXTURES_DIR "/loopback-tls.key"));
        keyFile.open(QIODevice::ReadOnly);
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    static QSslCertificate certificate() {
        QFile file(QStringLiteral(VANTORELL_FIXTURES_DIR "/loopback-tls.crt"));
        file.open(QIODevice::ReadOnly);
        return QSslCertificate(file.readAll());
    }

    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/api/generate").arg(server_.serverPort()));
    }
    int requests() const { return requests_; }
    qint64 bodyBytesSent() const { return bodyBytesSent_; }

private:
    void accept() {
        while (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) {
            socket->setParent(&server_);
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                const qsizetype end = request->indexOf("\r\n\r\n");
                if (end < 0 || request->size() < end + 4 + qsizetype(std::strlen("screenshot")))
                    return;
                request->clear();
                ++requests_;
                answer(socket);
            });
        }
    }
    void answer(QSslSocket* socket) {
        auto pieces = std::make_shared<qint64>(0);
        auto topUp = [this, socket, pieces] {
            while (*pieces < maxPieces_ && socket->state() == QAbstractSocket::ConnectedState &&
                   socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * piece_.size()) {
                socket->write(piece_);
                bodyBytesSent_ += piece_.size();
                ++*pieces;
            }
            if (*pieces == maxPieces_ && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, topUp);
        socket->write(head_);
        topUp();
    }

    QSslServer server_;
    QByteArray head_;
    QByteArray piece_;
    qint64 maxPieces_;
    int requests_ = 0;
    qint64 bodyBytesSent_ = 0;
};

// The cloud service is reached over TLS. Its certificate is checked, so a server nobody vouches
// for gets no screenshot; a trusted one is read like a server in the clear, cap included.
TEST(HttpTransferTest, RepliesOverTlsAreCheckedReadAndCapped) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    constexpr qint64 cap = 256 * 1024;
    const QByteArray json = R"({"json":"{}"})";
    struct Case {
        const char* name;
        bool trusted;
        QByteArray head;
        QByteArray piece;
        qint64 pieces;
        HttpResponse::Failure expected;
    };
    const Case cases[] = {
        {"untrusted certificate", false, "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", json, 1,
         HttpResponse::Failure::transport},
        {"trusted, a short reply", true, "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", json, 1,
         HttpResponse::Failure::none},
        {"trusted, endless without a length", true, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
         QByteArray(16 * 1024, 'x'), 64 * 1024, HttpResponse::Failure::replyTooLarge},
    };
    const QSslConfiguration systemDefault = QSslConfiguration::defaultConfiguration();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.trusted) {
            QSslConfiguration trusting = systemDefault;
            trusting.addCaCertificate(LoopbackTlsServer::certificate());
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        LoopbackTlsServer server(testCase.head, testCase.piece, testCase.pieces);
        testing::ManualScheduler scheduler;
        HttpRequest request{server.url(), "POST", {}, "screenshot", 90s};
        request.maxReplyBytes = cap;
        auto outcome = watchTask(HttpTransfer::send(request, scheduler));
        const bool finished = waitUntil([&] { return outcome->finished; });
        QSslConfiguration::setDefaultConfiguration(systemDefault);
        ASSERT_TRUE(finished);
        const HttpResponse response = outcome->get();
        EXPECT_EQ(response.failure, testCase.expected);
        if (testCase.expected == HttpResponse::Failure::none) {
            EXPECT_EQ(response.statusCode, 200);
            EXPECT_EQ(response.body, json);
        }
        EXPECT_EQ(server.requests(), testCase.trusted ? 1 : 0);
        EXPECT_LE(server.bodyBytesSent(), cap + 8 * 1024 * 1024);
    }
}

TEST(HttpTransferTest, ServerTextInMessagesIsTrimmed) {
    EXPECT_EQ(trimmedServerText(QStringLiteral("short")), QStringLiteral("short"));
    const QString trimmed = trimmedServerText(QString(5000, QLatin1Char('e')));
    EXPECT_EQ(trimmed.size(), 301);
    EXPECT_TRUE(trimmed.endsWith(QChar(0x2026)));
    // A character outside the basic plane is never split in half.
    const QString emoji =
        QString(299, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const QString cut = trimmedServerText(emoji);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
}

} // namespace
} // namespace vantorell
