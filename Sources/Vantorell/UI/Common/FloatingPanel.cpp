#include "Vantorell/UI/Common/FloatingPanel.h"

#include "Platform/WindowHints.h"
#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/TranslucencyFallback.h"

#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vantorell {

FloatingPanel::FloatingPanel(const QRect& frame, WindowSystem windowSystem, Input input)
    : QWidget(nullptr), windowSystem_(windowSystem) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (input == Input::PassesThrough)
        flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame);
    TranslucencyFallback::attach(this, *windowSystem_.compositor);
}

void FloatingPanel::setContent(QWidget* content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void FloatingPanel::present() {
    winId();
    windowSystem_.hints->showOnAllDesktops(windowHandle());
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
