#include "Vantorell/UI/Common/VantTheme.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vantorell {

namespace {

QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

constexpr double iconSide = 18.0;

class MenuBarIconEngine final : public QIconEngine {
public:
    explicit MenuBarIconEngine(bool isRecording) : isRecording_(isRecording) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const QColor ink = isRecording_ ? VantTheme::menuBarRecordingInk() : QColor(Qt::black);
        VantTheme::paintMenuBarIcon(*painter, QRectF(rect), isRecording_, ink);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        {
            QPainter painter(&image);
            paint(&painter, QRect(QPoint(0, 0), size / scale), mode, state);
        }
        return QPixmap::fromImage(std::move(image));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new MenuBarIconEngine(isRecording_); }
    QString key() const override { return QStringLiteral("VantorellMenuBarIcon"); }

private:
    bool isRecording_;
};

} // namespace

const QColor& VantTheme::alabasterSurface() {
    static const QColor colour = srgb(0.98, 0.969, 0.945);
    return colour;
}
const QColor& VantTheme::alabasterElevated() {
    static const QColor colour = srgb(0.996, 0.992, 0.984);
    return colour;
}
const QColor& VantTheme::warmStoneCanvas() {
    static const QColor colour = srgb(0.937, 0.922, 0.894);
    return colour;
}
const QColor& VantTheme::hairlineBorder() {
    static const QColor colour = srgb(0.875, 0.847, 0.796);
    return colour;
}
const QColor& VantTheme::warmGold() {
    static const QColor colour = srgb(0.831, 0.627, 0.141);
    return colour;
}
const QColor& VantTheme::warmGoldDeep() {
    static const QColor colour = srgb(0.71, 0.498, 0.086);
    return colour;
}
const QColor& VantTheme::warmGoldSoft() {
    static const QColor colour = srgb(0.976, 0.937, 0.824);
    return colour;
}
const QColor& VantTheme::inkPrimary() {
    static const QColor colour = srgb(0.129, 0.114, 0.094);
    return colour;
}
const QColor& VantTheme::inkSecondary() {
    static const QColor colour = srgb(0.412, 0.376, 0.329);
    return colour;
}
const QColor& VantTheme::recordCrimson() {
    static const QColor colour = srgb(0.851, 0.22, 0.161);
    return colour;
}
const QColor& VantTheme::successEmerald() {
    static const QColor colour = srgb(0.122, 0.616, 0.38);
    return colour;
}
const QColor& VantTheme::windowBackground() {
    static const QColor colour = srgb(0.98, 0.969, 0.945);
    return colour;
}
const QColor& VantTheme::dragOutlineGold() {
    static const QColor colour = srgb(0.831, 0.627, 0.141);
    return colour;
}
QColor VantTheme::shade(double alpha) {
    return withAlpha(QColor(0, 0, 0), alpha);
}

QColor VantTheme::withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

const QColor& VantTheme::menuBarRecordingInk() {
    static const QColor colour = srgb(0.85, 0.22, 0.16);
    return colour;
}

QIcon VantTheme::menuBarTemplateIcon(bool isRecording) {
    QIcon icon(new MenuBarIconEngine(isRecording));
    icon.setIsMask(!isRecording);
    return icon;
}

void VantTheme::paintMenuBarIcon(QPainter& painter, const QRectF& target, bool isRecording,
                                 const QColor& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / iconSide, target.height() / iconSide);

    // The design is symmetric top to bottom, so it reads the same in y-down coordinates.
    constexpr double low = 2.0, high = iconSide - 2.0, arm = 3.8;
    QPainterPath brackets;
    brackets.moveTo(low, high - arm);
    brackets.lineTo(low, high);
    brackets.lineTo(low + arm, high);
    brackets.moveTo(high - arm, high);
    brackets.lineTo(high, high);
    brackets.lineTo(high, high - arm);
    brackets.moveTo(low, low + arm);
    brackets.lineTo(low, low);
    brackets.lineTo(low + arm, low);
    brackets.moveTo(high - arm, low);
    brackets.lineTo(high, low);
    brackets.lineTo(high, low + arm);
    painter.setPen(QPen(ink, 1.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(brackets);

    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    if (isRecording)
        painter.drawEllipse(QRectF(5.5, 5.5, 7.0, 7.0));
    else
        painter.drawRoundedRect(QRectF(5.2, 6.4, 7.6, 5.2), 1.3, 1.3);
    painter.restore();
}

} // namespace vantorell
