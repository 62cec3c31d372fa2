#include "Vantorell/App/AppServices.h"

#include "Platform/DisplayServer.h"
#include "Platform/PlatformLoader.h"
#include "Vantorell/Services/Recording/ScreenRecorderService.h"

#include <QCoreApplication>

namespace vantorell {

namespace {
constexpr int historyLimit = 15;
}

WindowSystem AppServices::windowSystem() const {
    const WindowSystem offscreen = WindowSystem::offscreen();
    return WindowSystem{windowHints ? windowHints.get() : offscreen.hints,
                        compositorWatch ? compositorWatch.get() : offscreen.compositor};
}

AppServices AppServices::makeDefault() {
    AppServices services;
    services.windowHints = platform::PlatformLoader::windowHints();
    services.compositorWatch = platform::PlatformLoader::compositorWatch();
    const WindowSystem windows = services.windowSystem();
    services.inputMonitor = platform::PlatformLoader::inputMonitor();
    services.hotkeyManager = std::make_unique<GlobalHotkeyManager>();
    services.captureService = &ScreenCaptureService::shared();
    services.recorder = std::make_unique<ScreenRecorderService>(*services.preferences);
    services.historyStore = std::make_unique<CaptureHistoryStore>(historyLimit);
    services.countdownController = std::make_unique<CountdownOverlayController>(
        services.inputMonitor.get(), *services.scheduler, ScreenLocator{}, windows);
    services.toastController =
        std::make_unique<ToastController>(*services.scheduler, ScreenLocator{}, windows);
    services.areaSelectionController = std::make_unique<AreaSelectionController>(
        *services.preferences, windows, &platform::DisplayServer::shared());
    services.windowPickerController =
        std::make_unique<WindowPickerController>(windows, &platform::DisplayServer::shared());
    services.quickOverlayController = std::make_unique<QuickOverlayController>(
        *services.scheduler, ScreenLocator{}, QuickOverlayDragFile::Folder{}, windows);
    services.fileRevealer = std::make_unique<DesktopFileRevealer>();
    services.pointerInput = platform::PlatformLoader::pointerInput();
    services.scrollingCaptureService =
        std::make_unique<ScrollingCaptureService>(*services.pointerInput, nullptr, *services.scheduler);
    services.scrollingPillController =
        std::make_unique<ScrollingCapturePillController>(ScreenLocator{}, windows);
    services.quitApplication = [] { QCoreApplication::quit(); };
    return services;
}

} // namespace vantorell
