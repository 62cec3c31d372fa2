#include "Vantorell/UI/Common/FloatingPanel.h"

#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/TranslucencyFallback.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vantorell {

namespace {

// Window managers read _NET_WM_DESKTOP when a window is mapped; 0xFFFFFFFF means every desktop.
void stickToAllDesktops(WId window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    std::free(atom);
}

} // namespace

FloatingPanel::FloatingPanel(const QRect& frame, Input input) : QWidget(nullptr) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (input == Input::PassesThrough)
        flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame);
    TranslucencyFallback::attach(this);
}

void FloatingPanel::setContent(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void FloatingPanel::present() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        stickToAllDesktops(winId());
    show();
}

void FloatingPanel::dismiss() {
    hide();
    deleteLater();
}

void FloatingPanel::presentFadingIn(int milliseconds) {
    setWindowOpacity(0.0);
    present();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(milliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(Easing::easeInOut());
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vantorell
