#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace vantorell {

// One button of the card's action row: a symbol over a one-line title on a rounded light plate,
// or on gold with white content for the primary action. It has no pressed or hover look.
class QuickOverlayActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8.0;

    QuickOverlayActionButton(const QString& title, const QString& symbol, bool isPrimary, bool accent,
                             QWidget* parent = nullptr);

    // The title and symbol change when the button shows its feedback state.
    void setContent(const QString& title, const QString& symbol, bool accent);

    QString title() const { return title_; }
    const QString& symbolName() const { return symbol_; }
    bool isPrimary() const { return isPrimary_; }
    bool accent() const { return accent_; }
    // White on the primary button, emerald while accented, ink otherwise.
    QColor contentColour() const;
    QColor fillColour() const;

    // The title as painted at the button's width.
    QString shownTitle() const;

    // The width shows the whole title with a little room on either side.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString symbol_;
    bool isPrimary_;
    bool accent_;
};

} // namespace vantorell
