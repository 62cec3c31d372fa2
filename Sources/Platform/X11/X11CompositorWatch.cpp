#include "Platform/X11/X11CompositorWatch.h"

#include "Platform/X11/X11Connection.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

#include <string>

namespace vantorell::platform {

std::unique_ptr<X11CompositorWatch> X11CompositorWatch::connect(const QString& displayName) {
    std::shared_ptr<X11Connection> opened = X11Connection::open(displayName);
    if (!opened)
        return nullptr;
    xcb_connection_t* connection = opened->get();
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    auto version = fixes && fixes->present
                       ? x11Reply(connection, xcb_xfixes_query_version_reply,
                                  xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION,
                                                           XCB_XFIXES_MINOR_VERSION))
                       : nullptr;
    const std::string selectionName = "_NET_WM_CM_S" + std::to_string(opened->screenNumber());
    auto atom =
        x11Reply(connection, xcb_intern_atom_reply,
                 xcb_intern_atom(connection, 0, std::uint16_t(selectionName.size()), selectionName.c_str()));
    if (!version || !atom)
        return nullptr;
    // Selection events go to a window of ours; the root would do, but this keeps them apart.
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, opened->root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_xfixes_select_selection_input(connection, window, atom->atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    return std::unique_ptr<X11CompositorWatch>(new X11CompositorWatch(
        std::move(opened), atom->atom, fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY));
}

X11CompositorWatch::X11CompositorWatch(std::shared_ptr<X11Connection> connection, xcb_atom_t selection,
                                       std::uint8_t fixesEvent)
    : owned_(std::move(connection)), connection_(owned_->get()), selection_(selection),
      fixesEvent_(fixesEvent) {
    compositing_ = ownerPresent();
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, &X11CompositorWatch::readEvents);
}

X11CompositorWatch::~X11CompositorWatch() {
    delete notifier_;
}

bool X11CompositorWatch::ownerPresent() const {
    auto owner = x11Reply(connection_, xcb_get_selection_owner_reply,
                          xcb_get_selection_owner(connection_, selection_));
    return owner && owner->owner != XCB_NONE;
}

void X11CompositorWatch::readEvents() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        changed |= (event->response_type & 0x7f) == fixesEvent_;
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The server went away; nothing more will be heard.
        notifier_->setEnabled(false);
        return;
    }
    if (!changed)
        return;
    // The event says who took the selection; asking again also covers an owner that has gone
    // since.
    const bool compositing = ownerPresent();
    if (compositing == compositing_)
        return;
    compositing_ = compositing;
    emit compositingChanged(compositing);
}

} // namespace vantorell::platform
