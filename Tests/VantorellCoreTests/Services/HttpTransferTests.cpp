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

} // namespace
} // namespace vantorell
