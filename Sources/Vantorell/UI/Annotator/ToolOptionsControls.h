#pragma once

#include "VantorellCore/Models/ColorRGBA.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

namespace vantorell {

// The small painted controls of the annotator's tool options row.

// One colour for new annotations: an 18-point disc, ringed in gold and drawn 1.12 times larger while
// it is the selected colour (the layout keeps 18 points).
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatchButton(const ColorRGBA& colour, const QString& name, QWidget* parent = nullptr);

    const ColorRGBA& colour() const { return colour_; }
    QSize sizeHint() const override { return QSize(22, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRGBA colour_;
};

// One stroke width: a dot whose diameter grows with the width, in a 24 x 22 frame.
class StrokePresetButton : public QAbstractButton {
    Q_OBJECT
public:
    StrokePresetButton(double width, QWidget* parent = nullptr);

    static double dotDiameter(double width);
    static QString helpText(double width);

    double strokeWidth() const { return width_; }
    QSize sizeHint() const override { return QSize(24, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double width_;
};

// A short text on a soft gold capsule, with an optional symbol before it.
class CapsuleLabel : public QWidget {
    Q_OBJECT
public:
    CapsuleLabel(const QFont& font, const QColor& ink, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setSymbol(const QString& symbol, const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor ink_;
    QString symbol_;
    QColor symbolColour_;
};

// A filled circle with a hairline outline.
class ColourDot : public QWidget {
    Q_OBJECT
public:
    explicit ColourDot(int side, QWidget* parent = nullptr);

    const QColor& colour() const { return colour_; }
    void setColour(const QColor& colour);
    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    QColor colour_;
};

} // namespace vantorell
