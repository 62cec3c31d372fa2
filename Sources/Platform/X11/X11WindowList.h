#pragma once

#include "Platform/DesktopContent.h"
#include "Platform/X11/X11Connection.h"

#include <QRect>

#include <memory>
#include <vector>

namespace vantorell::platform {

// A child of the root window: what the server stacks and what Composite redirects.
struct X11Toplevel {
    xcb_window_t window = XCB_NONE;
    // With its border, in root coordinates.
    QRect frame;
    int border = 0;
    int depth = 0;
    bool isViewable = false;
    bool isInputOutput = false;
    bool isOverrideRedirect = false;
};

// Reads the windows of the desktop. Everything but geometry comes from the windows' owners: text
// is read with bounded lengths and decoded leniently, and nothing read here is ever run or opened.
class X11WindowList {
public:
    explicit X11WindowList(std::shared_ptr<X11Connection> connection);

    // The application windows front to back: the window manager's stacking list, with the menus
    // and tooltips it does not manage on top, when a live manager keeps one; else the viewable
    // children of the root.
    std::vector<WindowInfo> windows();

    // The root's children bottom to top.
    std::vector<X11Toplevel> toplevels();

    // The child of the root that holds each window (a window manager's frame, or the window
    // itself); XCB_NONE for a window that no longer exists.
    std::vector<xcb_window_t> toplevelsOf(const std::vector<xcb_window_t>& windows);

private:
    struct Client {
        xcb_window_t client;
        xcb_window_t toplevel;
    };

    bool hasLiveWindowManager();
    std::vector<Client> stackedClients();
    std::vector<Client> rootChildClients();
    std::vector<xcb_window_t> children(xcb_window_t window);

    std::shared_ptr<X11Connection> connection_;
};

} // namespace vantorell::platform
