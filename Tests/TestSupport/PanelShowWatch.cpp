#include "PanelShowWatch.h"

#include <cstdlib>
#include <poll.h>

namespace vantorell::testing {

PanelShowWatch::PanelShowWatch(const QString& displayName) {
    connection_ = xcb_connect(displayName.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    ping_.emplace(connection_);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Windows made, moved, mapped and unmapped on the root, and the pings' echoes sent to it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask));
    watching_ = error == nullptr;
    std::free(error);
}

PanelShowWatch::~PanelShowWatch() {
    xcb_disconnect(connection_);
}

void PanelShowWatch::reset() {
    // A round trip first: every window the server had mapped by now is known, and not fresh.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    read(0);
    for (auto& [id, window] : windows_)
        window.fresh = false;
}

void PanelShowWatch::read(int milliseconds) {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
        any = true;
    }
    if (any || milliseconds <= 0)
        return;
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&readable, 1, milliseconds);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle(event);
        std::free(event);
    }
}

void PanelShowWatch::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        Window& window = windows_[created->window];
        window.frame = QRect(created->x, created->y, created->width, created->height);
        window.overrideRedirect = created->override_redirect;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        Window& window = windows_[configured->window];
        window.frame = QRect(configured->x, configured->y, configured->width, configured->height);
        window.overrideRedirect = configured->override_redirect;
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        Window& window = windows_[map->window];
        window.overrideRedirect = map->override_redirect;
        window.mapped = true;
        window.fresh = true;
        break;
    }
    case XCB_UNMAP_NOTIFY:
        windows_[reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window].mapped = false;
        break;
    case XCB_DESTROY_NOTIFY:
        windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    default:
        if (const std::optional<std::uint32_t> echo = ping_->echoed(event))
            lastEcho_ = *echo;
        break;
    }
}

std::optional<xcb_window_t> PanelShowWatch::panelWith(const QRect& frame, bool freshOnly) const {
    for (const auto& [id, window] : windows_)
        if (window.overrideRedirect && window.mapped && window.frame == frame && (window.fresh || !freshOnly))
            return id;
    return std::nullopt;
}

bool PanelShowWatch::ping(xcb_window_t window, const QElapsedTimer& clock, qint64 deadline) {
    const std::uint32_t serial = ++serial_;
    ping_->send(window, serial);
    xcb_flush(connection_);
    while (lastEcho_ != serial) {
        if (clock.elapsed() > deadline || xcb_connection_has_error(connection_))
            return false;
        read(1);
    }
    return true;
}

std::optional<double> PanelShowWatch::waitUntilShown(const std::vector<QRect>& frames,
                                                     const QElapsedTimer& clock, qint64 timeout) {
    if (!watching_)
        return std::nullopt;
    const qint64 deadline = clock.elapsed() + timeout;
    std::optional<xcb_window_t> last;
    while (true) {
        last.reset();
        bool all = true;
        for (const QRect& frame : frames) {
            const std::optional<xcb_window_t> panel = panelWith(frame, true);
            all = all && panel.has_value();
            if (panel)
                last = panel;
        }
        if (all && last)
            break;
        if (clock.elapsed() > deadline || xcb_connection_has_error(connection_))
            return std::nullopt;
        read(1);
    }
    // Qt echoes a ping as it reads it, before it handles the exposures read with it: only the
    // second echo comes after they are painted.
    if (!ping(*last, clock, deadline) || !ping(*last, clock, deadline))
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e6;
}

bool PanelShowWatch::waitUntilAnyMapped(qint64 timeout) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout && watching_) {
        for (const auto& [id, window] : windows_)
            if (window.mapped && window.fresh)
                return true;
        read(10);
    }
    return false;
}

bool PanelShowWatch::waitUntilGone(const std::vector<QRect>& frames, qint64 timeout) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout && watching_) {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        read(0);
        bool any = false;
        for (const QRect& frame : frames)
            any = any || panelWith(frame, false).has_value();
        if (!any)
            return true;
        read(10);
    }
    return false;
}

std::optional<double> PanelShowWatch::timeShowing(const std::function<void()>& press,
                                                  const std::vector<QRect>& frames, qint64 timeout) {
    reset();
    QElapsedTimer clock;
    clock.start();
    press();
    return waitUntilShown(frames, clock, timeout);
}

bool PanelShowWatch::closeWith(const std::function<void()>& close, const std::vector<QRect>& frames) {
    // The keyboard may not be held yet by the time the panels are painted on a busy machine; a
    // press that went to another window is sent again.
    for (int tries = 0; tries < 20; ++tries) {
        close();
        if (waitUntilGone(frames, 3000))
            return true;
    }
    return false;
}

} // namespace vantorell::testing
