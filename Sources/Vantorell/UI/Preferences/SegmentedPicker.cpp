#include "Vantorell/UI/Preferences/SegmentedPicker.h"

#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vantorell {

namespace {
constexpr int pickerHeight = 24;
constexpr int trackInset = 2;
} // namespace

PickerSegment::PickerSegment(const QString& title, QWidget* parent) : QAbstractButton(parent), title_(title) {
    setCheckable(true);
    setFont(themeFont(11.5, FontWeight::Medium));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

QSize PickerSegment::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(title_) + 16, pickerHeight - 2 * trackInset);
}

void PickerSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(shape, VantTheme::alabasterElevated());
        painter.strokePath(shape, QPen(VantTheme::hairlineBorder(), 1.0));
    }
    painter.setFont(font());
    painter.setPen(isChecked() ? VantTheme::inkPrimary() : VantTheme::inkSecondary());
    painter.drawText(rect(), Qt::AlignCenter, title_);
}

SegmentedPicker::SegmentedPicker(const QStringList& titles, int width, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    layout->setSpacing(0);
    for (int index = 0; index < titles.size(); ++index) {
        auto* segment = new PickerSegment(titles[index], this);
        group_->addButton(segment, index);
        layout->addWidget(segment, 1);
    }
    // Never narrower than the titles need: they are shown whole.
    setFixedSize(std::max(width, layout->sizeHint().width()), pickerHeight);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

int SegmentedPicker::currentIndex() const {
    return group_->checkedId();
}

void SegmentedPicker::setCurrentIndex(int index) {
    if (QAbstractButton* button = group_->button(index))
        button->setChecked(true);
}

PickerSegment* SegmentedPicker::segment(int index) const {
    return static_cast<PickerSegment*>(group_->button(index));
}

int SegmentedPicker::count() const {
    return int(group_->buttons().size());
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(track, VantTheme::warmStoneCanvas());
}

} // namespace vantorell
