#include "Platform/Input/GlobalInputMonitor.h"
#include "Platform/Input/InputMonitorFactory.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorell::platform {
namespace {

TEST(InputHandlerRegistryTest, HandlerRemovedDuringAnEventIsNotCalledForIt) {
    auto registry = std::make_shared<InputHandlerRegistry>();
    std::vector<const char*> calls;
    std::unique_ptr<MonitorToken> second;
    auto first = registry->addKeyHandler([&](const GlobalKeyPress&) {
        calls.push_back("first");
        second.reset();
    });
    second = registry->addKeyHandler([&](const GlobalKeyPress&) { calls.push_back("second"); });

    registry->dispatch(GlobalKeyPress{});
    EXPECT_EQ(calls, std::vector<const char*>{"first"});
}

TEST(InputHandlerRegistryTest, ReportsChangesAndOutlivesNoToken) {
    auto registry = std::make_shared<InputHandlerRegistry>();
    int changes = 0;
    registry->onHandlersChanged = [&] { ++changes; };
    auto keys = registry->addKeyHandler([](const GlobalKeyPress&) {});
    auto buttons = registry->addButtonHandler([](const GlobalButtonPress&) {});
    EXPECT_TRUE(registry->hasKeyHandlers());
    EXPECT_TRUE(registry->hasButtonHandlers());
    keys.reset();
    EXPECT_FALSE(registry->hasKeyHandlers());
    EXPECT_EQ(changes, 3);

    registry.reset();
    buttons.reset(); // the registry is gone; the token lets go quietly
}

TEST(InputMonitorFactoryTest, OffscreenSessionsGetAMonitorThatOffersNothing) {
    const auto monitor = makeGlobalInputMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->monitorKeyPresses([](const GlobalKeyPress&) {}), nullptr);
    EXPECT_EQ(monitor->monitorButtonPresses([](const GlobalButtonPress&) {}), nullptr);
}

} // namespace
} // namespace vantorell::platform
