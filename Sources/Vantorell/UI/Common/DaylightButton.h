#pragma once

#include <QAbstractButton>

namespace vantorell {

// The two button looks of the application. Primary: gold fill, white label, a soft gold shadow.
// Secondary: light fill, ink label, hairline outline. Both react to being pressed and are drawn
// faded while disabled; there is no hover or focus look. The label is kept apart from
// QAbstractButton::text() so that an "&" in it stays a character instead of becoming a mnemonic.
class DaylightButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Primary, Secondary };

    static constexpr double disabledOpacity = 0.45;

    explicit DaylightButton(Kind kind, const QString& label = {}, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // A symbol drawn before the label; empty for none.
    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override;
    // The width the button takes with `label` in place of its own.
    int widthFor(const QString& label) const;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The space around the painted button that its shadow or outline may use.
    int paintMargin() const;
    // The painted button, inside the widget's rect.
    QRectF bodyRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString label_;
    QString symbol_;
};

} // namespace vantorell
