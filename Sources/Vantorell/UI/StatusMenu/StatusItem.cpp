#include "Vantorell/UI/StatusMenu/StatusItem.h"

#include "Vantorell/Services/Input/VantorellHotkey.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QCursor>
#include <QHash>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>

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
    trayIcon_->setIcon(trayIconImage(isRecording));
    trayIcon_->setToolTip(toolTipFor(isRecording));
}

QString StatusItem::toolTipFor(bool isRecording) {
    if (isRecording)
        return QStringLiteral("Vantorell \u2014 Recording (") +
               displayShortcut(VantorellHotkey::toggleRecord) + QStringLiteral(" to Stop)");
    return QStringLiteral("Vantorell v2.1 \u2014 Capture, Stitch, OCR & Cloud JSON");
}

namespace {

QImage glyphImage(int side, bool isRecording, const QColor& ink) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VantTheme::paintMenuBarIcon(painter, QRectF(0, 0, side, side), isRecording, ink);
    return image;
}

QImage trayGlyph(int side, bool isRecording) {
    if (isRecording)
        return glyphImage(side, true, VantTheme::menuBarRecordingInk());
    // The palette's ink would follow the application's own light theme, not the panel: black on
    // the dark panels most X11 desktops have. A near-white glyph ringed in near-black reads on both.
    const QImage outline = glyphImage(side, false, QColor(20, 20, 20));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int ring = std::max(1, side / 24);
    for (int dy = -ring; dy <= ring; ++dy)
        for (int dx = -ring; dx <= ring; ++dx)
            if (dx != 0 || dy != 0)
                painter.drawImage(dx, dy, outline);
    painter.drawImage(0, 0, glyphImage(side, false, QColor(250, 250, 250)));
    return image;
}

// Draws the tray glyph at a size only when it is asked for: a tray embedded in the panel shows one
// size, while trays that take the icon over the session bus ask for every size offered.
class TrayGlyphEngine : public QIconEngine {
public:
    explicit TrayGlyphEngine(bool isRecording) : isRecording_(isRecording) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        auto found = drawn_.constFind(side);
        if (found == drawn_.cend())
            found = drawn_.insert(side, QPixmap::fromImage(trayGlyph(side, isRecording_)));
        return *found;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect.topLeft(), pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : {16, 18, 22, 24, 32, 48, 64})
            sizes.append(QSize(side, side));
        return sizes;
    }

    QString key() const override { return QStringLiteral("vantorell-tray-glyph"); }
    QIconEngine* clone() const override { return new TrayGlyphEngine(*this); }

private:
    bool isRecording_;
    QHash<int, QPixmap> drawn_;
};

} // namespace

QIcon StatusItem::trayIconImage(bool isRecording) {
    return QIcon(new TrayGlyphEngine(isRecording));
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
