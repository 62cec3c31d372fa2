#pragma once

#include "XvfbServer.h"

#include <gtest/gtest.h>

namespace vantorell::testing {

// A suite whose tests share one private Xvfb: started before the suite's first test, stopped after
// its last. A test checks `server->isRunning()` before it relies on it.
class SharedXvfbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new XvfbServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static inline XvfbServer* server = nullptr;
};

} // namespace vantorell::testing
