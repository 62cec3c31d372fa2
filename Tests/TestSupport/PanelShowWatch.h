#pragma once

#include "X11Ping.h"

#include <QElapsedTimer>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vantorell::testing {

// Times from outside how long an application takes to cover screens with panels of its own, as
// the user sees it: watches a private X server for the unmanaged (override-redirect) windows
// mapped on it and, once a panel is mapped over every screen asked for, pings the application
// until it has come to everything the server gave it before, the panels' first exposure among
// it, and so has painted them.
class PanelShowWatch {
public:
    explicit PanelShowWatch(const QString& displayName);
    ~PanelShowWatch();
    PanelShowWatch(const PanelShowWatch&) = delete;
    PanelShowWatch& operator=(const PanelShowWatch&) = delete;

    bool isWatching() const { return watching_; }

    // Forgets the panels mapped so far: the next wait counts only those mapped from now on.
    void reset();
    // Waits until one panel is mapped with each of `frames` since the last reset and painted;
    // the milliseconds `clock` shows then. None when that has not happened in `timeout`.
    std::optional<double> waitUntilShown(const std::vector<QRect>& frames, const QElapsedTimer& clock,
                                         qint64 timeout = 60000);
    // Waits until any window is mapped since the last reset, such as an application's first.
    bool waitUntilAnyMapped(qint64 timeout = 60000);
    // Waits until no unmanaged window with one of `frames` is mapped any more.
    bool waitUntilGone(const std::vector<QRect>& frames, qint64 timeout = 60000);

    // Runs `press` (which sends a hotkey and returns once the server has it) and waits until its
    // panels with `frames` are shown: the milliseconds from just before the press.
    std::optional<double> timeShowing(const std::function<void()>& press, const std::vector<QRect>& frames,
                                      qint64 timeout = 60000);
    // Runs `close` (which sends Esc) until the panels with `frames` are gone; false when they stay.
    bool closeWith(const std::function<void()>& close, const std::vector<QRect>& frames);

private:
    struct Window {
        QRect frame;
        bool overrideRedirect = false;
        bool mapped = false;
        // Mapped since the last reset.
        bool fresh = false;
    };

    // Reads what the server has sent, waiting for it at most `milliseconds`.
    void read(int milliseconds);
    void handle(const xcb_generic_event_t* event);
    // Pings the owner of `window` and waits for the echo; false when none came before `clock`
    // showed `deadline`.
    bool ping(xcb_window_t window, const QElapsedTimer& clock, qint64 deadline);
    std::optional<xcb_window_t> panelWith(const QRect& frame, bool freshOnly) const;

    xcb_connection_t* connection_ = nullptr;
    bool watching_ = false;
    std::optional<X11Ping> ping_;
    std::uint32_t serial_ = 0;
    std::uint32_t lastEcho_ = 0;
    std::map<xcb_window_t, Window> windows_;
};

} // namespace vantorell::testing
