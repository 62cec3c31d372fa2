#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vantorell::platform {

// A key pressed in another application.
struct GlobalKeyPress {
    std::uint32_t keysym = 0; // X keysym of the unshifted key, such as XK_Escape
    std::uint32_t keycode = 0;
    Qt::KeyboardModifiers modifiers;
    // What the key types at the level its Shift state selects, before Control, Alt or Super act on
    // it ("a", "A", "!"); empty for keys that type nothing, such as Shift or F1.
    QString text;
};

// A mouse button pressed over another application's window. Wheel steps are not presses.
struct GlobalButtonPress {
    Qt::MouseButton button = Qt::NoButton;
    QPoint position; // in the window system's pixels, origin at the top left of the root window
    Qt::KeyboardModifiers modifiers;
};

// Keeps one monitor installed; destroying it removes the monitor. Safe to destroy after the
// GlobalInputMonitor that made it.
class MonitorToken {
public:
    virtual ~MonitorToken() = default;
};

// Watches key and button presses that go to other applications, without consuming them.
// Handlers run on the GUI thread, one event at a time.
class GlobalInputMonitor {
public:
    using KeyHandler = std::function<void(const GlobalKeyPress&)>;
    using ButtonHandler = std::function<void(const GlobalButtonPress&)>;

    virtual ~GlobalInputMonitor() = default;

    // nullptr when the system offers no such monitor; callers then go without.
    virtual std::unique_ptr<MonitorToken> monitorKeyPresses(KeyHandler handler) = 0;
    virtual std::unique_ptr<MonitorToken> monitorButtonPresses(ButtonHandler handler) = 0;
};

// The book-keeping every monitor shares: handlers by id, removal through tokens that hold the
// registry weakly, and dispatch that skips handlers removed by an earlier handler of the same event.
class InputHandlerRegistry : public std::enable_shared_from_this<InputHandlerRegistry> {
public:
    std::unique_ptr<MonitorToken> addKeyHandler(GlobalInputMonitor::KeyHandler handler) {
        const std::uint64_t id = nextId_++;
        keyHandlers_.emplace(id, std::move(handler));
        changed();
        return std::make_unique<Token>(weak_from_this(), id);
    }
    std::unique_ptr<MonitorToken> addButtonHandler(GlobalInputMonitor::ButtonHandler handler) {
        const std::uint64_t id = nextId_++;
        buttonHandlers_.emplace(id, std::move(handler));
        changed();
        return std::make_unique<Token>(weak_from_this(), id);
    }

    void dispatch(const GlobalKeyPress& event) { dispatchTo(keyHandlers_, event); }
    void dispatch(const GlobalButtonPress& event) { dispatchTo(buttonHandlers_, event); }

    bool hasKeyHandlers() const { return !keyHandlers_.empty(); }
    bool hasButtonHandlers() const { return !buttonHandlers_.empty(); }
    std::size_t keyHandlerCount() const { return keyHandlers_.size(); }
    std::size_t buttonHandlerCount() const { return buttonHandlers_.size(); }

    // Called after a handler was added or removed, so a monitor can select or drop its events.
    std::function<void()> onHandlersChanged;

private:
    class Token final : public MonitorToken {
    public:
        Token(std::weak_ptr<InputHandlerRegistry> registry, std::uint64_t id)
            : registry_(std::move(registry)), id_(id) {}
        ~Token() override {
            if (auto registry = registry_.lock())
                registry->remove(id_);
        }

    private:
        std::weak_ptr<InputHandlerRegistry> registry_;
        std::uint64_t id_;
    };

    void remove(std::uint64_t id) {
        if (keyHandlers_.erase(id) + buttonHandlers_.erase(id) > 0)
            changed();
    }
    void changed() {
        if (onHandlersChanged)
            onHandlersChanged();
    }

    template <typename Handlers, typename Event> void dispatchTo(Handlers& handlers, const Event& event) {
        auto keepAlive = shared_from_this();
        std::vector<std::uint64_t> ids;
        for (const auto& entry : handlers)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            auto found = handlers.find(id);
            if (found == handlers.end())
                continue;
            auto handler = found->second; // the handler may remove itself while it runs
            handler(event);
        }
    }

    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, GlobalInputMonitor::KeyHandler> keyHandlers_;
    std::map<std::uint64_t, GlobalInputMonitor::ButtonHandler> buttonHandlers_;
};

// For sessions without a way to watch other applications' input (offscreen, unknown platforms).
class NullInputMonitor final : public GlobalInputMonitor {
public:
    std::unique_ptr<MonitorToken> monitorKeyPresses(KeyHandler) override { return nullptr; }
    std::unique_ptr<MonitorToken> monitorButtonPresses(ButtonHandler) override { return nullptr; }
};

} // namespace vantorell::platform
