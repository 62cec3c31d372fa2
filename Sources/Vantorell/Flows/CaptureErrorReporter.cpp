#include "Vantorell/Flows/CaptureErrorReporter.h"

#include "Platform/DisplayServerError.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Capture/ScreenCaptureError.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureError.h"
#include "Vantorell/UI/Toast/ToastController.h"

#include <QPointer>

namespace vantorell {

namespace {

constexpr double permissionToastSeconds = 5.5;
constexpr double failureToastSeconds = 3.5;

// The errors that get a toast of their own, or none.
enum class Special { none, screenRecordingDenied, accessibilityDenied, cancelled };

Special special(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScreenCaptureError& captureError) {
        return captureError.kind() == ScreenCaptureError::Kind::permissionDenied
                   ? Special::screenRecordingDenied
                   : Special::none;
    } catch (const ScrollingCaptureError& scrollingError) {
        switch (scrollingError.kind()) {
        case ScrollingCaptureError::Kind::accessibilityDenied:
            return Special::accessibilityDenied;
        case ScrollingCaptureError::Kind::cancelled:
            return Special::cancelled;
        case ScrollingCaptureError::Kind::noFramesCaptured:
            return Special::none;
        }
        return Special::none;
    } catch (...) {
        return Special::none;
    }
}

} // namespace

CaptureErrorReporter::CaptureErrorReporter(ToastController& toasts, ScreenCaptureService& captureService,
                                           AccessibilityPermissionService& accessibility, QObject* parent)
    : QObject(parent), toasts_(toasts), captureService_(captureService), accessibility_(accessibility) {}

void CaptureErrorReporter::handleCaptureError(const std::exception_ptr& error) {
    if (!error)
        return;
    switch (special(error)) {
    case Special::screenRecordingDenied:
        showScreenRecordingPermissionToast();
        return;
    case Special::accessibilityDenied:
        showAccessibilityPermissionToast();
        return;
    case Special::cancelled:
        return;
    case Special::none:
        break;
    }
    toasts_.show(QStringLiteral("Capture Failed"), describe(error),
                 QStringLiteral("exclamationmark.triangle.fill"), true, failureToastSeconds);
}

void CaptureErrorReporter::showScreenRecordingPermissionToast() {
    toasts_.show(QStringLiteral("Screen Recording Permission Required"),
                 QStringLiteral("Enable Vantorell in Privacy & Security \u2192 Screen Recording."),
                 QStringLiteral("lock.shield"), true, permissionToastSeconds, QStringLiteral("Settings"),
                 [self = QPointer(this)] {
                     if (self)
                         self->captureService_.openScreenRecordingSettings();
                 });
}

void CaptureErrorReporter::showAccessibilityPermissionToast() {
    toasts_.show(
        QStringLiteral("Accessibility Permission Required"),
        QStringLiteral("Enable Vantorell in Privacy & Security \u2192 Accessibility for auto-scroll."),
        QStringLiteral("hand.raised.fill"), true, permissionToastSeconds, QStringLiteral("Settings"),
        [self = QPointer(this)] {
            if (self)
                self->accessibility_.openAccessibilitySettings();
        });
}

QString CaptureErrorReporter::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& known) {
        return known.message();
    } catch (const platform::DisplayServerError& windowSystem) {
        return windowSystem.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace vantorell
