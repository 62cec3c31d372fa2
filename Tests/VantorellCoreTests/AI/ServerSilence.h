#pragma once

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace vantorell::testing {

// Lets a request to a server that took it and never answers run into `limit` of silence: the task
// is still waiting a millisecond before the limit and has ended at it. The client's last upload
// notice may arrive just after the server has the request and restart the silence then, so only
// "not before" is pinned to the moment of arrival.
template <typename T>
void expectEndsAfterSilence(const LoopbackHttpServer& server, ManualScheduler& scheduler,
                            const TaskOutcome<T>& outcome, std::chrono::milliseconds limit) {
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    scheduler.advance(limit - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.finished);

    scheduler.advance(limit);
    ASSERT_TRUE(waitUntil([&] { return outcome.finished; }));
}

} // namespace vantorell::testing
