#pragma once

#include <QAbstractButton>

namespace vantorell {

// One 74 x 54 tile of the quick-capture bar: a symbol over a one-line title on a rounded plate
// whose colours follow the tile's look.
class CaptureTile : public QAbstractButton {
    Q_OBJECT
public:
    // In order of precedence when several flags are set.
    enum class Look { Danger, Primary, Highlighted, Plain };

    CaptureTile(const QString& title, const QString& symbol, bool isPrimary, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& symbol() const { return symbol_; }
    void setTitle(const QString& title);
    void setSymbol(const QString& symbol);
    void setDanger(bool isDanger);
    void setHighlighted(bool isHighlighted);
    Look look() const;

    QSize sizeHint() const override { return QSize(74, 54); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString symbol_;
    bool isPrimary_;
    bool isDanger_ = false;
    bool isHighlighted_ = false;
};

} // namespace vantorell
