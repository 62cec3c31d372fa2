#pragma once

#include <QObject>
#include <QString>

#include <exception>

namespace vantorell {

class AccessibilityPermissionService;
class ScreenCaptureService;
class ToastController;

// The one place where a failed capture, scrolling capture, recording start or text recognition
// tells the user: every error becomes at most one toast. A refused permission gets a "Settings"
// button to its settings; everything else shows the error's own description.
class CaptureErrorReporter : public QObject {
    Q_OBJECT
public:
    CaptureErrorReporter(ToastController& toasts, ScreenCaptureService& captureService,
                         AccessibilityPermissionService& accessibility, QObject* parent = nullptr);

    void handleCaptureError(const std::exception_ptr& error);

    // What the user reads for `error`: a service's own message, the window system's or the
    // operating system's description.
    static QString describe(const std::exception_ptr& error);

private:
    void showScreenRecordingPermissionToast();
    void showAccessibilityPermissionToast();

    ToastController& toasts_;
    ScreenCaptureService& captureService_;
    AccessibilityPermissionService& accessibility_;
};

} // namespace vantorell
