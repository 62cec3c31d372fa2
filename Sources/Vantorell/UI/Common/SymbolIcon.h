#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace vantorell {

// The icons of the interface are known by symbol names ("checkmark.circle.fill", "xmark", ...) and
// drawn here as vector shapes, so they look alike on every desktop and stay sharp at any scale.
// An unknown name draws an empty square.
class SymbolIcon {
public:
    SymbolIcon() = delete;

    static bool isKnown(const QString& name);
    // The filled outline of the symbol in a 24 x 24 box.
    static QPainterPath shape(const QString& name);
    // Draws the symbol filled with `colour`, as large as fits in `rect` and centred in it.
    static void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour);
};

// A widget that shows one symbol and keeps its name, so that views can be checked by what they show.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbolName, const QColor& colour, int side, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    const QColor& colour() const { return colour_; }
    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QColor colour_;
    int side_;
};

} // namespace vantorell
