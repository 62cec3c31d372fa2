#pragma once

#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorell::testing {

// Colours the X11 tests paint windows in, as the server stores them (0xRRGGBB).
inline constexpr QRgb kRed = 0xff0000;
inline constexpr QRgb kBlue = 0x0000ff;
inline constexpr QRgb kGreen = 0x00ff00;

// The process id the tests' windows of another application claim.
inline constexpr std::uint32_t kForeignPid = 4242;

// Another X11 client for tests: makes windows filled with one colour (the server paints them
// itself, so they need no drawing loop) and gives them the properties an application would.
class X11TestClient {
public:
    struct NewWindow {
        QRect frame;
        QRgb colour = 0xff0000;
        std::optional<std::uint32_t> pid;
        // "instance\0Class\0", as applications set it.
        QByteArray wmClass;
        // UTF-8 bytes for _NET_WM_NAME; none leaves the window without one.
        std::optional<QByteArray> title;
        bool overrideRedirect = false;
        bool mapped = true;
        int depth = 24;
    };

    explicit X11TestClient(const QString& displayName);
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool isConnected() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    xcb_atom_t atom(const char* name);

    xcb_window_t createWindow(const NewWindow& wanted, xcb_window_t parent = XCB_NONE);
    void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, std::uint8_t format,
                     const QByteArray& bytes);
    void setCardinals(xcb_window_t window, const char* name, xcb_atom_t type,
                      const std::vector<std::uint32_t>& values);
    void map(xcb_window_t window);
    void unmap(xcb_window_t window);
    void raise(xcb_window_t window);
    void reparent(xcb_window_t window, xcb_window_t parent, int x, int y);
    void warpPointer(int x, int y);
    // Cuts the window's visible shape down to `shape` (in the window's own coordinates).
    void setBoundingShape(xcb_window_t window, const QRect& shape);
    // Fills a new pixmap of the root's size with `colour` and publishes it as the wallpaper.
    void setWallpaper(QRgb colour, const char* property = "_XROOTPMAP_ID");
    void deleteProperty(xcb_window_t window, const char* name);
    // Gives the root a plain background of `colour`, as xsetroot -solid does, publishing nothing.
    void setRootBackground(QRgb colour);
    // Returns once the server has handled every request of this client.
    void sync();

private:
    xcb_visualid_t argbVisual() const;

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

} // namespace vantorell::testing
