#include "Vantorell/UI/Annotator/CropBar.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vantorell {

CropBar::CropBar(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), size_(themedLabel({}, themeFont(12, FontWeight::Semibold, FontDesign::Monospaced),
                                         VantTheme::inkPrimary(), this)),
      apply_(new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Apply Crop"), this)),
      cancel_(new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Cancel"), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14 + shadowMargin, 8 + shadowMargin, 14 + shadowMargin, 8 + shadowMargin);
    layout->setSpacing(10);
    layout->addWidget(size_);
    layout->addWidget(apply_);
    layout->addWidget(cancel_);
    connect(apply_, &QAbstractButton::clicked, &view, &AnnotatorView::applyPendingCrop);
    connect(cancel_, &QAbstractButton::clicked, &view, &AnnotatorView::cancelPendingCrop);
}

QString CropBar::sizeText(const ImageRect& rect) {
    return QStringLiteral("Crop: %1 × %2 px")
        .arg(static_cast<long long>(rect.width))
        .arg(static_cast<long long>(rect.height));
}

void CropBar::setRect(const ImageRect& rect) {
    const QString text = sizeText(rect);
    if (size_->text() != text)
        size_->setText(text);
}

QRectF CropBar::capsuleRect() const {
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void CropBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    paintCard(
        painter, capsule,
        CardStyle::filled(capsule.height() / 2, VantTheme::alabasterElevated(), VantTheme::warmGold(), 1.25)
            .withShadow(VantTheme::shade(0.16), 12, 4));
}

} // namespace vantorell
