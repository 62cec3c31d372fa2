#include "Vantorell/UI/Common/ClosingWindow.h"

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vantorell {

ClosingWindow::ClosingWindow(const QString& title, Qt::WindowFlags flags, QWidget* content, QMenuBar* menuBar)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | flags),
      content_(content) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::windowBackground());
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (menuBar) {
        menuBar->setParent(this);
        layout->setMenuBar(menuBar);
    }
    layout->addWidget(content);
    // The content decides the size; the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QRectF ClosingWindow::visibleAreaUnderPointer() {
    const QScreen* screen = screenUnderPointer();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

int ClosingWindow::menuBarHeight() const {
    const QWidget* menuBar = layout()->menuBar();
    return menuBar ? menuBar->sizeHint().height() : 0;
}

void ClosingWindow::placeIn(const QRect& area) {
    content_->setFixedSize(area.width(), area.height() - menuBarHeight());
    // The content rectangle, not the frame: the window manager puts its frame around it.
    setGeometry(area);
}

void ClosingWindow::bringForward() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void ClosingWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit willClose();
}

} // namespace vantorell
