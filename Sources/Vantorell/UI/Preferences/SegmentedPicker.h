#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace vantorell {

// One segment of a SegmentedPicker.
class PickerSegment : public QAbstractButton {
    Q_OBJECT
public:
    PickerSegment(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

// A row of mutually exclusive choices of equal width, one of them current. Only a click of the
// user announces a choice; setCurrentIndex() shows one quietly.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, int width, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    PickerSegment* segment(int index) const;
    int count() const;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_;
};

} // namespace vantorell
