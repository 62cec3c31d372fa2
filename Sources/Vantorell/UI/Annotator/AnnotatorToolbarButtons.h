#pragma once

#include "VantorellCore/Models/AnnotationTool.h"

#include <QAbstractButton>
#include <QColor>

namespace vantorell {

class ActivitySpinner;

// The buttons of the annotator's toolbar row. Each paints itself, never takes the keyboard focus
// (the window's keys stay with the window) and carries its caption or tooltip as its accessible
// name, so assistive technology and tests find it by what the user reads.

// One tool: its icon over its caption in a 42 x 36 cell, white on gold while it is the tool. A
// caption too wide for the cell is set condensed, and the cell widens if it is still too wide.
// Compact, it shows the icon alone in a narrower cell; its tooltip names the tool either way.
class AnnotatorToolButton : public QAbstractButton {
    Q_OBJECT
public:
    AnnotatorToolButton(AnnotationTool tool, QWidget* parent = nullptr);

    AnnotationTool tool() const { return tool_; }
    const QFont& captionFont() const { return captionFont_; }
    bool isCompact() const { return compact_; }
    void setCompact(bool compact);
    // The width with the caption shown, and without.
    int fullWidth() const;
    static int compactWidth();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnnotationTool tool_;
    QFont captionFont_;
    bool compact_ = false;
};

// A square 28 x 28 button with one symbol. Disabled, only the symbol fades; fill and border stay.
class AnnotatorIconButton : public QAbstractButton {
    Q_OBJECT
public:
    AnnotatorIconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override { return QSize(28, 28); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// A one-click feature: an icon (or, while busy, a small spinner) before a title, on a rounded,
// outlined fill. Compact, it shows the icon alone and its title as its tooltip.
class AnnotatorFeatureButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QString title;
        double horizontalPadding = 10;
        QColor foreground;
        QColor fill;
        QColor stroke;
        bool busy = false;

        bool operator==(const Look&) const = default;
    };

    AnnotatorFeatureButton(const Look& look, const QString& help, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(const Look& look);
    ActivitySpinner* spinner() const { return spinner_; }
    bool isCompact() const { return compact_; }
    void setCompact(bool compact);
    // The width with the title shown, and without.
    int fullWidth() const;
    int compactWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double iconSide() const;
    void placeSpinner();

    void showTooltip();

    Look look_;
    QString help_;
    bool compact_ = false;
    ActivitySpinner* spinner_;
};

} // namespace vantorell
