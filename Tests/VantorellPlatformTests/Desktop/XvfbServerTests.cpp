#include "XvfbServer.h"

#include "Platform/Desktop/SessionEnvironment.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// The fixture every X11 test stands on: a private server that comes up and names itself.
TEST(XvfbServerTest, StartsAPrivateDisplayAndExportsIt) {
    testing::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    testing::ScopedDisplay display(server);
    EXPECT_TRUE(platform::SessionEnvironment::hasX11Display());
    EXPECT_EQ(platform::SessionEnvironment::x11DisplayName(), server.displayName());
}

} // namespace
} // namespace vantorell
