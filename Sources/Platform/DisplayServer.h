#pragma once

#include "Platform/DesktopContent.h"
#include "Platform/DisplayServerError.h"
#include "Platform/FrameStream.h"

#include <QImage>
#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

namespace vantorell::platform {

// The privacy settings a permission prompt can lead to.
enum class PermissionPane { screenRecording, accessibility };

// Displays, windows and their pixels, the pointer and the permissions that guard them. All
// geometry is in device pixels of the whole desktop with the origin at its top left. Used from
// one thread; operations that talk to the window system throw DisplayServerError.
class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // The monitors and the windows front to back, from one query.
    virtual DesktopContent desktopContent() = 0;
    // The monitors alone, for a caller that needs no windows.
    virtual std::vector<Display> displays() = 0;

    // The pixels of `region`, without the pointer and with the windows in `leftOut` taken away as
    // if they were not there.
    virtual QImage grabRegion(const QRect& region, const std::vector<WindowId>& leftOut) = 0;
    // The pixels of each of `regions` as grabRegion() gives them, taken together: on a desktop of
    // many screens the server answers them all at once. One grabRegion() after another by default.
    virtual std::vector<QImage> grabRegions(const std::vector<QRect>& regions,
                                            const std::vector<WindowId>& leftOut);

    // The pixels of `region` with nothing left out, grabbed on a connection of its own: for a caller
    // on another thread while this server goes on serving the thread that uses it. What other
    // clients asked of the server is seen once the server has handled it, so a caller that hid
    // windows first waits for its own requests to be handled. None where the server offers no such
    // grab (the default); the caller then grabs on the server's own thread.
    virtual std::optional<QImage> grabRegionApart(const QRect& region) const;

    // One window with its decorations alone, also where other windows cover it. A window far
    // larger than the screens comes back as the part of the screens it covers, as they show it.
    virtual QImage grabWindow(WindowId window) = 0;

    // A stream of frames of `configuration.sourceRect` for a screen recording, not yet started.
    // Throws DisplayServerError where the server cannot record the screen (the default).
    virtual std::unique_ptr<FrameStream> makeFrameStream(const FrameStreamConfiguration& configuration,
                                                         FrameStream::Handler handler);

    // A recording may start soon: the connection its frame stream grabs on is made ready now, so
    // that the stream's first frame is taken as soon as it starts. Made of nothing but the
    // server's name, so it may run on any thread. Nothing by default.
    virtual void prepareFrameStream() const {}
    // The threads the next frame stream runs on are made now, on the calling thread: a thread made
    // later, as the stream starts, may wait long while a large library is being loaded, which
    // holds every new thread back. Nothing by default.
    virtual void prepareFrameStreamThreads() const {}

    // A capture is on its way: what makes grabs fast (memory shared with the server, for a grab of
    // each display) is made ready now rather than at launch, after the capture has been shown.
    // Nothing by default.
    virtual void prepareForCapture() {}

    // Where the pointer is, or none when it is on no screen this server drives.
    virtual std::optional<QPoint> pointerPosition() = 0;

    // Whether this process may read the screen right now; never prompts.
    virtual bool hasScreenCapturePermission() = 0;
    // Asks the user for screen capture permission where the system has such a prompt.
    virtual void requestScreenCapturePermission() = 0;
    // Whether this process may synthesise input (pointer moves, wheel and key events).
    virtual bool isTrustedForInput() = 0;
    // Asks the user for input-synthesis trust where the system has such a prompt.
    virtual void requestInputTrust() = 0;
    // Opens the system's settings for `pane`; false when the system has no such settings.
    virtual bool openPermissionSettings(PermissionPane pane) = 0;

    // The process's display server: the one the loader picked unless a test installed another.
    static DisplayServer& shared();
    // Installs `server` as the shared one (not owned); nullptr restores the loaded one.
    static void setShared(DisplayServer* server);
};

} // namespace vantorell::platform
