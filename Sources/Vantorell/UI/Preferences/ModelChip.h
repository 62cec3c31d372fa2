#pragma once

#include <QAbstractButton>

namespace vantorell {

// A suggested model name on a capsule; gold while it is the chosen model.
class ModelChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ModelChip(const QString& model, QWidget* parent = nullptr);

    const QString& model() const { return model_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString model_;
    bool selected_ = false;
};

} // namespace vantorell
