#include "Vantorell/UI/Annotator/BeautifierSlider.h"

#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vantorell {

namespace {

} // namespace

BeautifierSlider::BeautifierSlider(const QString& title, double minimum, double maximum, const QString& unit,
                                   QWidget* parent)
    : QWidget(parent), title_(title), unit_(unit),
      valueLabel_(themedLabel(valueText(0, unit), themeFont(11, FontWeight::Medium, FontDesign::Monospaced),
                              VantTheme::inkSecondary(), this)),
      slider_(new QSlider(Qt::Horizontal, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout();
    header->addWidget(
        themedLabel(title, themeFont(11.5, FontWeight::Semibold), VantTheme::inkPrimary(), this));
    header->addStretch(1);
    header->addWidget(valueLabel_);
    layout->addLayout(header);

    slider_->setRange(int(std::lround(minimum * stepsPerUnit)), int(std::lround(maximum * stepsPerUnit)));
    slider_->setSingleStep(stepsPerUnit);
    slider_->setPageStep(10 * stepsPerUnit);
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setAccessibleName(title);
    QPalette palette = slider_->palette();
    palette.setColor(QPalette::Highlight, VantTheme::warmGold());
    slider_->setPalette(palette);
    layout->addWidget(slider_);

    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (slider_->isSliderDown())
            emit valueDragged(sliderValue());
        else
            emit valueCommitted(sliderValue());
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { pressedPosition_ = slider_->value(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (slider_->value() == pressedPosition_)
            emit dragAbandoned();
        else
            emit valueCommitted(sliderValue());
    });
}

QString BeautifierSlider::valueText(double value, const QString& unit) {
    // std::round takes halves away from zero.
    return QStringLiteral("%1 %2").arg(qint64(std::round(value))).arg(unit);
}

QString BeautifierSlider::valueText() const {
    return valueLabel_->text();
}

double BeautifierSlider::value() const {
    return value_;
}

double BeautifierSlider::sliderValue() const {
    return double(slider_->value()) / stepsPerUnit;
}

void BeautifierSlider::setValue(double value) {
    value_ = value;
    valueLabel_->setText(valueText(value, unit_));
    if (slider_->isSliderDown())
        return;
    const QSignalBlocker blocker(slider_);
    slider_->setValue(int(std::lround(value * stepsPerUnit)));
}

} // namespace vantorell
