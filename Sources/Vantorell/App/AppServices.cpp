#include "Vantorell/App/AppServices.h"

#include <QCoreApplication>

namespace vantorell {

namespace {
constexpr int historyLimit = 15;
}

AppServices AppServices::makeDefault() {
    AppServices services;
    services.hotkeyManager = std::make_unique<GlobalHotkeyManager>();
    services.historyStore = std::make_unique<CaptureHistoryStore>(historyLimit);
    services.quitApplication = [] { QCoreApplication::quit(); };
    return services;
}

} // namespace vantorell
