#include "Vantorell/Services/Input/AccessibilityPermissionService.h"

#include "TestDisplayServer.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(AccessibilityPermissionServiceTest, PromptsOnlyWhileNotTrustedAndReadsTrustAfresh) {
    testing::TestDisplayServer server;
    AccessibilityPermissionService service(&server);

    server.inputTrust = true;
    EXPECT_TRUE(service.isTrusted());
    service.requestAccess();
    EXPECT_EQ(server.inputTrustRequests, 0);

    server.inputTrust = false;
    EXPECT_FALSE(service.isTrusted());
    service.requestAccess();
    EXPECT_EQ(server.inputTrustRequests, 1);
}

TEST(AccessibilityPermissionServiceTest, OpensTheAccessibilitySettingsAndChangesNothingElse) {
    testing::TestDisplayServer server;
    testing::ScopedSharedDisplayServer installed(server);
    server.inputTrust = false;

    AccessibilityPermissionService::shared().openAccessibilitySettings();

    EXPECT_EQ(server.openedPanes,
              std::vector<platform::PermissionPane>{platform::PermissionPane::accessibility});
    EXPECT_EQ(server.inputTrustRequests, 0);
    EXPECT_FALSE(AccessibilityPermissionService::shared().isTrusted());
}

} // namespace
} // namespace vantorell
