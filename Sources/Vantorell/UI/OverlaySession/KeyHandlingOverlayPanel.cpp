#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace vantorell {

namespace {

Qt::WindowFlags overlayFlags() {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Only an unmanaged window lies over docks and panels; the window manager would keep them
    // above an ordinary one.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

} // namespace

KeyHandlingOverlayPanel::KeyHandlingOverlayPanel(QScreen* screen, bool seeThrough)
    : QWidget(nullptr, overlayFlags()), screen_(screen), seeThrough_(seeThrough) {
    setAttribute(Qt::WA_TranslucentBackground, seeThrough);
    if (!seeThrough)
        setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
}

void KeyHandlingOverlayPanel::setContent(QWidget* content) {
    content_ = content;
    layout()->addWidget(content);
}

void KeyHandlingOverlayPanel::present(bool grabKeys) {
    if (screen_)
        setGeometry(screen_->geometry());
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    // The window manager may refuse to activate an unmanaged window; the grab still brings Esc.
    if (grabKeys) {
        grabbing_ = true;
        holdKeyboard();
    }
}

void KeyHandlingOverlayPanel::holdKeyboard() {
    // The server refuses a grab for a window it has not mapped yet, which a busy machine may do
    // well after show(): the grab is tried again until it holds, or the panel goes.
    if (!grabbing_ || !windowHandle())
        return;
    if (windowHandle()->setKeyboardGrabEnabled(true)) {
        grabbed_ = true;
        return;
    }
    QTimer::singleShot(kGrabRetryInterval, this, [this] { holdKeyboard(); });
}

void KeyHandlingOverlayPanel::dismiss() {
    retire();
    deleteLater();
}

void KeyHandlingOverlayPanel::retire() {
    if (grabbed_ && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    grabbing_ = false;
    grabbed_ = false;
    hide();
    onEscape = nullptr;
    onSpace = nullptr;
    setMouseTracking(false);
    if (content_) {
        // One of its own handlers may be what takes the panel down: it goes once they are done.
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
}

void KeyHandlingOverlayPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (onEscape)
            onEscape();
        return;
    case Qt::Key_Space:
        event->accept();
        if (onSpace)
            onSpace();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace vantorell
