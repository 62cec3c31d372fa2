#include "X11TestClient.h"

#include <xcb/shape.h>

#include <cstdlib>
#include <cstring>

namespace vantorell::testing {

X11TestClient::X11TestClient(const QString& displayName) {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
}

X11TestClient::~X11TestClient() {
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t X11TestClient::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_visualid_t X11TestClient::argbVisual() const {
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem;
         xcb_depth_next(&depth)) {
        if (depth.data->depth != 32)
            continue;
        xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data);
        if (visual.rem)
            return visual.data->visual_id;
    }
    return screen_->root_visual;
}

xcb_window_t X11TestClient::createWindow(const NewWindow& wanted, xcb_window_t parent) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const bool argb = wanted.depth == 32;
    xcb_colormap_t colormap = screen_->default_colormap;
    if (argb) {
        colormap = xcb_generate_id(connection_);
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, argbVisual());
    }
    const std::uint32_t values[] = {wanted.colour, 0, wanted.overrideRedirect ? 1u : 0u, colormap};
    xcb_create_window(
        connection_, argb ? 32 : XCB_COPY_FROM_PARENT, window, parent == XCB_NONE ? root() : parent,
        int16_t(wanted.frame.x()), int16_t(wanted.frame.y()), uint16_t(wanted.frame.width()),
        uint16_t(wanted.frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        argb ? argbVisual() : screen_->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    if (wanted.pid)
        setCardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {*wanted.pid});
    if (!wanted.wmClass.isEmpty())
        setProperty(window, "WM_CLASS", XCB_ATOM_STRING, 8, wanted.wmClass);
    if (wanted.title)
        setProperty(window, "_NET_WM_NAME", atom("UTF8_STRING"), 8, *wanted.title);
    if (wanted.mapped)
        map(window);
    sync();
    return window;
}

void X11TestClient::setProperty(xcb_window_t window, const char* name, xcb_atom_t type, std::uint8_t format,
                                const QByteArray& bytes) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), type, format,
                        std::uint32_t(bytes.size()) / (format / 8), bytes.constData());
}

void X11TestClient::setCardinals(xcb_window_t window, const char* name, xcb_atom_t type,
                                 const std::vector<std::uint32_t>& values) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32,
                        std::uint32_t(values.size()), values.data());
}

void X11TestClient::map(xcb_window_t window) {
    xcb_map_window(connection_, window);
    sync();
}

void X11TestClient::unmap(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    sync();
}

void X11TestClient::raise(xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    sync();
}

void X11TestClient::reparent(xcb_window_t window, xcb_window_t parent, int x, int y) {
    xcb_reparent_window(connection_, window, parent, int16_t(x), int16_t(y));
    sync();
}

void X11TestClient::warpPointer(int x, int y) {
    xcb_warp_pointer(connection_, XCB_NONE, root(), 0, 0, 0, 0, int16_t(x), int16_t(y));
    sync();
}

void X11TestClient::setBoundingShape(xcb_window_t window, const QRect& shape) {
    const xcb_rectangle_t rectangle = {int16_t(shape.x()), int16_t(shape.y()), uint16_t(shape.width()),
                                       uint16_t(shape.height())};
    xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, 1, &rectangle);
    sync();
}

void X11TestClient::deleteProperty(xcb_window_t window, const char* name) {
    xcb_delete_property(connection_, window, atom(name));
    sync();
}

void X11TestClient::setRootBackground(QRgb colour) {
    const std::uint32_t pixel = colour & 0xffffff;
    xcb_change_window_attributes(connection_, root(), XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection_, 0, root(), 0, 0, 0, 0);
    sync();
}

void X11TestClient::setWallpaper(QRgb colour, const char* property) {
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, pixmap, root(), screen_->width_in_pixels,
                      screen_->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t foreground = colour;
    xcb_create_gc(connection_, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all = {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    xcb_poly_fill_rectangle(connection_, pixmap, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    setCardinals(root(), property, XCB_ATOM_PIXMAP, {pixmap});
    sync();
}

void X11TestClient::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace vantorell::testing
