#pragma once

#include "Platform/CompositorWatch.h"
#include "Platform/Input/GlobalInputMonitor.h"
#include "Platform/Input/PointerInput.h"
#include "Platform/WindowHints.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/Services/Input/AccessibilityPermissionService.h"
#include "Vantorell/Services/Input/GlobalHotkeyManager.h"
#include "Vantorell/Services/Output/FileRevealer.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Support/Scheduler.h"

#include <functional>
#include <memory>

namespace vantorell {

// Everything the application delegate owns and drives, made in one place: the application's own
// pieces by makeDefault(), test versions in tests (which may leave empty what they do not drive).
struct AppServices {
    // The settings every piece reads and writes; the user's own unless a test gives others.
    AppPreferences* preferences = &AppPreferences::shared();
    // Time and timers for every piece; the process's own unless a test gives its clock.
    Scheduler* scheduler = &Scheduler::shared();
    // What every window, panel and overlay asks of the window manager, and whether a compositing
    // manager runs; made before, and so gone after, everything that shows a window. Left empty, the
    // windows are served as offscreen ones are.
    std::unique_ptr<platform::WindowHints> windowHints;
    std::unique_ptr<platform::CompositorWatch> compositorWatch;
    // Clicks and keys pressed in other applications, for the panels that watch them.
    std::unique_ptr<platform::GlobalInputMonitor> inputMonitor;
    std::unique_ptr<GlobalHotkeyManager> hotkeyManager;
    // Not owned: the process-wide service that every capture goes through.
    ScreenCaptureService* captureService = nullptr;
    // Whether this process may synthesise input; the process's own unless a test gives another.
    AccessibilityPermissionService* accessibilityPermission = &AccessibilityPermissionService::shared();
    // Tells the permission windows that the application became active again; the application's
    // own unless a test gives another.
    AppActivationNotifier* activation = &AppActivationNotifier::shared();
    // The screen recorder: the menus, bar and tray icon watch it and quitting finishes its file.
    std::unique_ptr<ScreenRecorder> recorder;
    std::unique_ptr<CaptureHistoryStore> historyStore;
    std::unique_ptr<CountdownOverlayController> countdownController;
    std::unique_ptr<ToastController> toastController;
    // The panels of the capture flows; the flows run only when these, the capture service, the
    // history, the countdown and the toasts are all given.
    std::unique_ptr<AreaSelectionController> areaSelectionController;
    std::unique_ptr<WindowPickerController> windowPickerController;
    std::unique_ptr<QuickOverlayController> quickOverlayController;
    // Shows a file in the file manager.
    std::unique_ptr<FileRevealer> fileRevealer;
    // Scrolling capture: the wheel input it scrolls with (which the service uses), the service and
    // its pill; the flow runs when these and the capture flows' pieces are given.
    std::unique_ptr<platform::PointerInput> pointerInput;
    std::unique_ptr<ScrollingCaptureService> scrollingCaptureService;
    std::unique_ptr<ScrollingCapturePillController> scrollingPillController;
    // Ends the event loop once the application may go.
    std::function<void()> quitApplication;

    // The window system as the windows are handed it: the two pieces above.
    WindowSystem windowSystem() const;

    // The pieces of the running application. Needs the application object.
    static AppServices makeDefault();
};

} // namespace vantorell
