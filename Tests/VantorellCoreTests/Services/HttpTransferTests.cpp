#include "VantorellCore/Services/HttpTransfer.h"

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"

#include <gtest/gtest.h>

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
             server.streamOnNewestConnection("HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n", piece, 12800);
         },
         HttpResponse::Failure::replyTooLarge, std::nullopt},
        {"endless chunked reply",
         [&](LoopbackHttpServer& server, LoopbackHttpServer&, CountingScheduler&) {
             const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
             server.streamOnNewestConnection("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, 1024);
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
             server.sendOnNewestConnection("HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                                           elsewhere.url("/steal").toEncoded() +
                                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
         },
         HttpResponse::Failure::redirected, 307},
        {"permanent redirect",
         [&](LoopbackHttpServer& server, LoopbackHttpServer& elsewhere, CountingScheduler&) {
             server.sendOnNewestConnection("HTTP/1.1 308 Permanent Redirect\r\nLocation: " +
                                           elsewhere.url("/steal").toEncoded() +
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

TEST(HttpTransferTest, ServerTextInMessagesIsTrimmed) {
    EXPECT_EQ(trimmedServerText(QStringLiteral("short")), QStringLiteral("short"));
    const QString trimmed = trimmedServerText(QString(5000, QLatin1Char('e')));
    EXPECT_EQ(trimmed.size(), 301);
    EXPECT_TRUE(trimmed.endsWith(QChar(0x2026)));
    // A character outside the basic plane is never split in half.
    const QString emoji = QString(299, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    const QString cut = trimmedServerText(emoji);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
}

} // namespace
} // namespace vantorell
