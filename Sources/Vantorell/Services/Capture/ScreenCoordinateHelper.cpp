#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"

#include "Platform/DisplayServer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vantorell {

namespace {

QScreen* screenForDeviceRect(const QRect& rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (ScreenCoordinateHelper::deviceGeometry(screen).contains(rect.topLeft()))
            return screen;
    }
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : screens) {
        const QRect overlap = ScreenCoordinateHelper::deviceGeometry(screen) & rect;
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

} // namespace

QScreen* ScreenCoordinateHelper::screenContainingMouse() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QPoint mouse = QCursor::pos();
    for (QScreen* screen : screens) {
        if (screen->geometry().contains(mouse))
            return screen;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

std::optional<platform::DisplayId> ScreenCoordinateHelper::displayID(const QScreen* screen) {
    if (!screen)
        return std::nullopt;
    try {
        return displayID(screen, platform::DisplayServer::shared().displays());
    } catch (const platform::DisplayServerError&) {
        return std::nullopt;
    }
}

std::optional<platform::DisplayId>
ScreenCoordinateHelper::displayID(const QScreen* screen, const std::vector<platform::Display>& displays) {
    if (!screen)
        return std::nullopt;
    const QString name = screen->name();
    if (!name.isEmpty()) {
        for (const platform::Display& display : displays) {
            if (display.name == name)
                return display.id;
        }
    }
    const QRect geometry = deviceGeometry(screen);
    for (const platform::Display& display : displays) {
        if (display.geometry == geometry)
            return display.id;
    }
    return std::nullopt;
}

double ScreenCoordinateHelper::primaryScreenHeight() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen->geometry().topLeft() == QPoint(0, 0))
            return screen->geometry().height();
    }
    return screens.isEmpty() ? 1080.0 : screens.first()->geometry().height();
}

QRect ScreenCoordinateHelper::deviceGeometry(const QScreen* screen) {
    const QRect points = screen->geometry();
    const double scale = screen->devicePixelRatio();
    return QRect(points.topLeft(),
                 QSize(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))));
}

QRectF ScreenCoordinateHelper::pointsFromDevicePixels(const QRect& rect) {
    const QScreen* screen = screenForDeviceRect(rect);
    if (!screen)
        return QRectF(rect);
    const double scale = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    return QRectF(origin + QPointF(rect.topLeft() - screen->geometry().topLeft()) / scale,
                  QSizeF(rect.size()) / scale);
}

} // namespace vantorell
