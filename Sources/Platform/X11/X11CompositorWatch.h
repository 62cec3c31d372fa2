#pragma once

#include "Platform/CompositorWatch.h"

#include <xcb/xcb.h>

#include <memory>

class QSocketNotifier;

namespace vantorell::platform {

class X11Connection;

// Follows the owner of the screen's _NET_WM_CM_S<n> selection, which a compositing manager holds
// while it runs. XFixes reports every change of owner on a connection of the watch's own, read
// from the GUI thread's event loop.
class X11CompositorWatch : public CompositorWatch {
    Q_OBJECT
public:
    // None when the server does not answer or lacks XFixes.
    static std::unique_ptr<X11CompositorWatch> connect(const QString& displayName);
    ~X11CompositorWatch() override;

    bool isCompositing() const override { return compositing_; }

private:
    X11CompositorWatch(std::shared_ptr<X11Connection> connection, xcb_atom_t selection,
                       std::uint8_t fixesEvent);
    bool ownerPresent() const;
    void readEvents();

    std::shared_ptr<X11Connection> owned_;
    xcb_connection_t* connection_;
    xcb_atom_t selection_;
    std::uint8_t fixesEvent_;
    bool compositing_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vantorell::platform
