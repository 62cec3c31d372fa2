#pragma once

#include "Platform/Input/GlobalInputMonitor.h"
#include "Platform/Input/KeySymbolText.h"

namespace vantorell::testing {

// A global input monitor the test feeds by hand.
class TestInputMonitor final : public platform::GlobalInputMonitor {
public:
    std::unique_ptr<platform::MonitorToken> monitorKeyPresses(KeyHandler handler) override {
        return registry_->addKeyHandler(std::move(handler));
    }
    std::unique_ptr<platform::MonitorToken> monitorButtonPresses(ButtonHandler handler) override {
        return registry_->addButtonHandler(std::move(handler));
    }

    // A key that types what its keysym does, whatever the modifiers.
    void pressKey(std::uint32_t keysym, Qt::KeyboardModifiers modifiers = {}) {
        registry_->dispatch(platform::GlobalKeyPress{keysym, 0, modifiers, platform::keysymText(keysym)});
    }
    void pressKey(const platform::GlobalKeyPress& press) { registry_->dispatch(press); }
    void pressButton(Qt::MouseButton button, QPoint position, Qt::KeyboardModifiers modifiers = {}) {
        registry_->dispatch(platform::GlobalButtonPress{button, position, modifiers});
    }

    bool hasKeyMonitors() const { return registry_->hasKeyHandlers(); }
    bool hasButtonMonitors() const { return registry_->hasButtonHandlers(); }
    std::size_t keyMonitorCount() const { return registry_->keyHandlerCount(); }
    std::size_t buttonMonitorCount() const { return registry_->buttonHandlerCount(); }

private:
    std::shared_ptr<platform::InputHandlerRegistry> registry_ =
        std::make_shared<platform::InputHandlerRegistry>();
};

} // namespace vantorell::testing
