#include "Vantorell/App/AppServices.h"

#include "Platform/PlatformLoader.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include <QCoreApplication>

namespace vantorell {

namespace {
constexpr int historyLimit = 15;
}

AppServices AppServices::makeDefault() {
    AppServices services;
    services.inputMonitor = platform::PlatformLoader::inputMonitor();
    services.hotkeyManager = std::make_unique<GlobalHotkeyManager>();
    services.captureService = &ScreenCaptureService::shared();
    services.recorder = std::make_unique<ScreenRecorderService>(*services.preferences);
    services.historyStore = std::make_unique<CaptureHistoryStore>(historyLimit);
    services.countdownController =
        std::make_unique<CountdownOverlayController>(services.inputMonitor.get(), *services.scheduler);
    services.toastController = std::make_unique<ToastController>(*services.scheduler);
    services.areaSelectionController = std::make_unique<AreaSelectionController>(*services.preferences);
    services.windowPickerController = std::make_unique<WindowPickerController>();
    services.quickOverlayController = std::make_unique<QuickOverlayController>(*services.scheduler);
    services.fileRevealer = std::make_unique<DesktopFileRevealer>();
    services.pointerInput = platform::PlatformLoader::pointerInput();
    services.scrollingCaptureService =
        std::make_unique<ScrollingCaptureService>(*services.pointerInput, nullptr, *services.scheduler);
    services.scrollingPillController = std::make_unique<ScrollingCapturePillController>();
    services.quitApplication = [] { QCoreApplication::quit(); };
    return services;
}

} // namespace vantorell
