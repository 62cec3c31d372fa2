#include "Vantorell/Services/Input/GlobalHotkeyManager.h"

#include "Platform/PlatformLoader.h"

#include <QMetaObject>
#include <QScopeGuard>

namespace vantorell {

GlobalHotkeyManager::GlobalHotkeyManager() : GlobalHotkeyManager(platform::PlatformLoader::hotkeyGrabber()) {}

GlobalHotkeyManager::GlobalHotkeyManager(std::unique_ptr<platform::HotkeyGrabber> grabber, QObject* parent)
    : QObject(parent), grabber_(std::move(grabber)) {}

GlobalHotkeyManager::~GlobalHotkeyManager() {
    unregisterAll();
}

void GlobalHotkeyManager::registerAll(Handler handler) {
    unregisterAll();
    onTrigger_ = std::move(handler);
    grabber_->onPressed = [this](int id) { deliver(id); };
    for (const VantorellHotkey hotkey : allCases<VantorellHotkey>()) {
        if (grabber_->grab(static_cast<int>(rawValue(hotkey)), keyCombination(hotkey)))
            registered_.append(hotkey);
    }
}

void GlobalHotkeyManager::unregisterAll() {
    for (const VantorellHotkey hotkey : std::exchange(registered_, {}))
        grabber_->ungrab(static_cast<int>(rawValue(hotkey)));
    grabber_->onPressed = nullptr;
}

void GlobalHotkeyManager::deliver(int id) {
    if (id < 0)
        return;
    const std::optional<VantorellHotkey> hotkey = hotkeyFromRawValue(static_cast<std::uint32_t>(id));
    if (!hotkey)
        return;
    // Queued on this object, so a press arriving after the manager is gone is dropped. The
    // press's own moment goes with it: the handler may run well after the user pressed.
    QMetaObject::invokeMethod(
        this,
        [this, hotkey = *hotkey, pressedAt = grabber_->pressedAt] {
            if (Handler handler = onTrigger_) {
                triggeredAt_ = pressedAt;
                const auto handled = qScopeGuard([this] { triggeredAt_.reset(); });
                handler(hotkey);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vantorell
