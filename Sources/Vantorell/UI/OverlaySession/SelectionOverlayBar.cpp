#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantorell {

SelectionOverlayBar::SelectionOverlayBar(QWidget* leading, const QString& text, QWidget* options,
                                         std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(shadowMargin + 14, shadowMargin + 9, shadowMargin + 14, shadowMargin + 9);
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(leading, 0, Qt::AlignVCenter);

    text_ = themedLabel(text, themeFont(12.5, FontWeight::Medium), VantTheme::inkPrimary(), this);
    row->addWidget(text_, 0, Qt::AlignVCenter);

    if (options)
        row->addWidget(options, 0, Qt::AlignVCenter);

    cancel_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Cancel"), this);
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
}

QRectF SelectionOverlayBar::capsuleRect() const {
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void SelectionOverlayBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF capsule = capsuleRect();
    paintCard(
        painter, capsule,
        CardStyle::filled(capsule.height() / 2.0, VantTheme::alabasterSurface(), VantTheme::hairlineBorder())
            .withShadow(VantTheme::shade(0.16), 14.0, 4.0));
}

SelectionOverlayDot::SelectionOverlayDot(const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SelectionOverlayDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(rect()));
}

void SelectionOverlayBar::placeAtTopOf(QWidget* overlay) {
    auto* column = new QVBoxLayout(overlay);
    column->setContentsMargins(0, capsuleTop - shadowMargin, 0, 0);
    column->addWidget(this, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace vantorell
