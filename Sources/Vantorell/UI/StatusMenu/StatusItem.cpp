#include "Vantorell/UI/StatusMenu/StatusItem.h"

#include "Vantorell/Services/VantorellHotkey.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

namespace vantorell {

StatusItem::StatusItem(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon_ = new QSystemTrayIcon(this);
    // The menu is popped up by the application itself rather than handed to the tray: trays that
    // draw exported menus could not show the history rows.
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            popUpMenu();
    });
    updateStatusIcon(false);
    trayIcon_->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::updateStatusIcon(bool isRecording) {
    if (!trayIcon_)
        return;
    trayIcon_->setIcon(trayIconImage(isRecording, QGuiApplication::palette().color(QPalette::WindowText)));
    trayIcon_->setToolTip(toolTipFor(isRecording));
}

QString StatusItem::toolTipFor(bool isRecording) {
    if (isRecording)
        return QStringLiteral("Vantorell \u2014 Recording (") +
               displayShortcut(VantorellHotkey::toggleRecord) + QStringLiteral(" to Stop)");
    return QStringLiteral("Vantorell v2.1 \u2014 Capture, Stitch, OCR & Cloud JSON");
}

QIcon StatusItem::trayIconImage(bool isRecording, const QColor& ink) {
    const QColor drawn = isRecording ? VantTheme::menuBarRecordingInk() : ink;
    QIcon icon;
    for (const int side : {16, 18, 22, 24, 32, 48, 64}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            VantTheme::paintMenuBarIcon(painter, QRectF(0, 0, side, side), isRecording, drawn);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void StatusItem::popUpMenu() {
    if (!menu_)
        return;
    if (menu_->isVisible()) {
        menu_->hide();
        return;
    }
    menu_->popup(QCursor::pos());
    menu_->activateWindow();
}

} // namespace vantorell
