#pragma once

#include "Platform/Input/HotkeyGrabber.h"
#include "Vantorell/Services/Input/VantorellHotkey.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantorell {

// Registers the five hotkeys with the window system and hands each press to one handler.
class GlobalHotkeyManager : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(VantorellHotkey)>;

    // On the grabber of this session.
    GlobalHotkeyManager();
    explicit GlobalHotkeyManager(std::unique_ptr<platform::HotkeyGrabber> grabber, QObject* parent = nullptr);
    ~GlobalHotkeyManager() override;

    // Drops any earlier registration, then takes every hotkey in case order. A hotkey the system
    // refuses (another application holds the combination) is skipped without a word. Each press
    // reaches `handler` on a later turn of the event loop, never inside the system's callback.
    void registerAll(Handler handler);
    // Lets go of every hotkey and stops listening. The handler is kept: a press already on its
    // way is still delivered.
    void unregisterAll();

    // The hotkeys the system granted, in case order.
    QList<VantorellHotkey> registeredHotkeys() const { return registered_; }
    // While the handler runs: when the user pressed the hotkey, on the capture clock
    // (steadyClockMicroseconds), when the system said so believably; else none.
    std::optional<std::int64_t> triggeredAt() const { return triggeredAt_; }

private:
    void deliver(int id);

    std::unique_ptr<platform::HotkeyGrabber> grabber_;
    QList<VantorellHotkey> registered_;
    Handler onTrigger_;
    std::optional<std::int64_t> triggeredAt_;
};

} // namespace vantorell
