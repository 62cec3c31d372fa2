#include "Vantorell/Flows/CaptureErrorReporter.h"

#include "App/CaptureTestSupport.h"
#include "Platform/DisplayServerError.h"
#include "TestDisplayServer.h"
#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureError.h"
#include "VantorellCore/Export/ImageExportError.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantorell {
namespace {

using testing::SeenToast;

class CaptureErrorReporterTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testing::ManualScheduler scheduler;
    ToastController toasts{scheduler};
    testing::TestDisplayServer server;
    ScreenCaptureService captureService{&server};
    AccessibilityPermissionService accessibility{&server};
    CaptureErrorReporter reporter{toasts, captureService, accessibility};
};

TEST_F(CaptureErrorReporterTest, FailuresShowTheirOwnDescriptionForThreeAndAHalfSeconds) {
    const QString failed = QStringLiteral("Capture Failed");
    const QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    const struct {
        const char* label;
        std::exception_ptr error;
        QString subtitle;
    } cases[] = {
        {"capture failed", std::make_exception_ptr(ScreenCaptureError::captureFailed("BadMatch")),
         QStringLiteral("Capture failed: BadMatch")},
        {"no display", std::make_exception_ptr(ScreenCaptureError::noDisplayFound()),
         QStringLiteral("Could not find an active display to capture.")},
        {"another service's error", std::make_exception_ptr(ImageExportError::failedToFinalizeImage()),
         ImageExportError::failedToFinalizeImage().message()},
        {"the system's error",
         std::make_exception_ptr(SystemError(28, QStringLiteral("No space left on device"))),
         QStringLiteral("No space left on device")},
        {"the window system's error",
         std::make_exception_ptr(
             platform::DisplayServerError(QStringLiteral("Connection to the X server lost"))),
         QStringLiteral("Connection to the X server lost")},
        {"no scrolling frames",
         std::make_exception_ptr(ScrollingCaptureError(ScrollingCaptureError::Kind::noFramesCaptured)),
         QStringLiteral("No scrolling frames were captured.")},
        {"any other exception", std::make_exception_ptr(std::runtime_error("out of shared memory")),
         QStringLiteral("out of shared memory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reporter.handleCaptureError(c.error);
        EXPECT_EQ(testing::shownToast(toasts), (SeenToast{failed, c.subtitle, symbol, true, std::nullopt}));
        EXPECT_TRUE(testing::staysFor(toasts, scheduler, 3.5));
    }
    EXPECT_TRUE(server.openedPanes.empty());
}

TEST_F(CaptureErrorReporterTest, RefusedScreenRecordingOffersTheSettingsPane) {
    reporter.handleCaptureError(std::make_exception_ptr(ScreenCaptureError::permissionDenied()));
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Screen Recording Permission Required"),
                         QStringLiteral("Enable Vantorell in Privacy & Security \u2192 Screen Recording."),
                         QStringLiteral("lock.shield"), true, QStringLiteral("Settings")}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 5.5));

    reporter.handleCaptureError(std::make_exception_ptr(ScreenCaptureError::permissionDenied()));
    toasts.bannerView()->actionButton()->click();
    EXPECT_EQ(toasts.panel(), nullptr) << "the button takes the toast away at once";
    EXPECT_EQ(server.openedPanes, std::vector{platform::PermissionPane::screenRecording});
}

TEST_F(CaptureErrorReporterTest, RefusedInputTrustOffersItsPaneAndACancelledScrollSaysNothing) {
    reporter.handleCaptureError(
        std::make_exception_ptr(ScrollingCaptureError(ScrollingCaptureError::Kind::accessibilityDenied)));
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Accessibility Permission Required"),
                         QStringLiteral(
                             "Enable Vantorell in Privacy & Security \u2192 Accessibility for auto-scroll."),
                         QStringLiteral("hand.raised.fill"), true, QStringLiteral("Settings")}));
    toasts.bannerView()->actionButton()->click();
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_EQ(server.openedPanes, std::vector{platform::PermissionPane::accessibility});

    reporter.handleCaptureError(
        std::make_exception_ptr(ScrollingCaptureError(ScrollingCaptureError::Kind::cancelled)));
    EXPECT_EQ(toasts.panel(), nullptr);
}

TEST_F(CaptureErrorReporterTest, SettingsButtonOutlivingTheReporterOnlyHidesTheToast) {
    auto shortLived = std::make_unique<CaptureErrorReporter>(toasts, captureService, accessibility);
    shortLived->handleCaptureError(std::make_exception_ptr(ScreenCaptureError::permissionDenied()));
    shortLived.reset();
    toasts.bannerView()->actionButton()->click();
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_TRUE(server.openedPanes.empty());
}

} // namespace
} // namespace vantorell
