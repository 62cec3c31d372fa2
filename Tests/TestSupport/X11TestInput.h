#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace vantorell::testing {

// Plays "another application" on a test X server: its own connection, a window of its own that can
// hold keyboard focus, and key presses and clicks injected with XTest as if from real devices.
class X11TestInput {
public:
    explicit X11TestInput(const QString& displayName);
    ~X11TestInput();
    X11TestInput(const X11TestInput&) = delete;
    X11TestInput& operator=(const X11TestInput&) = delete;

    bool isConnected() const;

    // Presses and releases the key that carries `keysym`.
    void tapKey(std::uint32_t keysym);
    // The same while the keys carrying `heldKeysyms` (such as Control_L) are held down.
    void tapKey(std::uint32_t keysym, const std::vector<std::uint32_t>& heldKeysyms);
    // Presses, or releases, the key that carries `keysym` alone, so that it can be held across
    // other steps.
    void pressKey(std::uint32_t keysym);
    void releaseKey(std::uint32_t keysym);
    // Takes the key carrying `keysym` with exactly `modifiers` (XCB_MOD_MASK_*) held, as another
    // program's global shortcut does; false when the server refuses, because someone else holds it.
    bool grabKey(std::uint32_t keysym, std::uint16_t modifiers);
    // Moves the pointer to `position` and presses and releases X button `button` (4 and 5 are wheel steps).
    void click(int button, QPoint position);
    // Releases X button `button` where the pointer is, as the end of a drag.
    void releaseButton(int button);
    // `area` of the screen as the server holds it now, read by this client; null when the server
    // cannot give it.
    QImage grabScreen(const QRect& area);
    // Maps a window of this connection and gives it keyboard focus; returns its id.
    std::uint32_t createFocusedWindow();
    std::uint32_t focusedWindow();
    // The 32-bit items of a window property, empty when it is not set.
    std::vector<std::uint32_t> windowProperty(std::uint32_t window, const char* name);
    // Waits until the server has handled everything sent so far.
    void sync();

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

} // namespace vantorell::testing
