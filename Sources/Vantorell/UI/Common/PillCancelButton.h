#pragma once

#include <QAbstractButton>

namespace vantorell {

// The round cancel button of the pill: an "xmark" in a stone-coloured circle.
class PillCancelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillCancelButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorell
