#pragma once

// The pieces of an application delegate's services that tests give it over and over.
#include "ManualScheduler.h"
#include "Platform/Input/GlobalInputMonitor.h"
#include "TestDisplayServer.h"
#include "Vantorell/App/AppServices.h"
#include "Vantorell/Services/Capture/ScreenCaptureService.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"
#include "Vantorell/UI/Countdown/CountdownOverlayController.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerController.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/Support/Scheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantorell::testing {

// The windows the capture flows show, on `scheduler`: the countdown (Escape cancels it through
// `inputMonitor`, when there is one), toasts, the area selection, the window picker and the card.
inline void addCaptureWindows(AppServices& services, AppPreferences& preferences, Scheduler& scheduler,
                              platform::GlobalInputMonitor* inputMonitor = nullptr) {
    services.countdownController = std::make_unique<CountdownOverlayController>(inputMonitor, scheduler);
    services.toastController = std::make_unique<ToastController>(scheduler);
    services.areaSelectionController = std::make_unique<AreaSelectionController>(preferences);
    services.windowPickerController = std::make_unique<WindowPickerController>();
    services.quickOverlayController = std::make_unique<QuickOverlayController>(scheduler);
}

// What a delegate under test stands on: settings in memory, a manual clock made the shared one, and
// a test display server, which the capture service reads.
class DelegateTestGround : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{settings};
    ManualScheduler scheduler;
    ScopedSharedScheduler useScheduler{scheduler};
    TestDisplayServer server;
    ScreenCaptureService captureService{&server};
};

} // namespace vantorell::testing
