#pragma once

#include <QAbstractButton>

#include <functional>

namespace vantorell {

// One round button of a pinned panel's hover pill: a symbol on a light disc, its help text as the
// tooltip. It never takes keyboard focus.
class PinPillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 24;

    PinPillButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    void setSymbolName(const QString& symbol);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
};

// A pill button running `action` when clicked.
PinPillButton* pinPillButton(const QString& symbol, const QString& help, std::function<void()> action,
                             QWidget* parent = nullptr);

} // namespace vantorell
