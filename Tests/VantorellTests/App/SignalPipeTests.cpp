#include "Vantorell/App/SignalPipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace vantorell {
namespace {

TEST(SignalPipeTest, AFloodNeverBlocksTheHandlerAndOneDrainTakesItAll) {
    SignalPipe pipe;
    ASSERT_TRUE(pipe.open());
    EXPECT_FALSE(pipe.drain());

    // Far more than a socket buffer holds; a blocking write end would hang here for ever.
    for (int i = 0; i < 2'000'000; ++i)
        pipe.notify();
    EXPECT_TRUE(pipe.drain());
    EXPECT_FALSE(pipe.drain());

    pipe.notify();
    EXPECT_TRUE(pipe.drain());
    EXPECT_NE(::fcntl(pipe.readEnd(), F_GETFL) & O_NONBLOCK, 0);
}

} // namespace
} // namespace vantorell
