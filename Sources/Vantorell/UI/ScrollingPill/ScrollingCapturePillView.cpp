#include "Vantorell/UI/ScrollingPill/ScrollingCapturePillView.h"

#include "Vantorell/Services/Scrolling/ScrollingCaptureService.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/PillCancelButton.h"
#include "Vantorell/UI/Common/PillPulseDot.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantorell {

namespace {

constexpr int scrollingHorizontalPadding = 12;
constexpr int scrollingPulseHalfCycleMs = 650;

} // namespace

ScrollingCapturePillView::ScrollingCapturePillView(ScrollingCaptureService& service,
                                                   std::function<void()> onFinish,
                                                   std::function<void()> onCancel, QWidget* parent)
    : CapsulePill(VantTheme::warmGold(), 9, scrollingPulseHalfCycleMs, parent) {

    auto* row = new QHBoxLayout(this);
    // The row is centred in the capsule; the button's own shadow margin may reach into the capsule's
    // vertical padding, which our font's taller button would otherwise overflow.
    row->setContentsMargins(capsuleInset + scrollingHorizontalPadding, capsuleInset,
                            capsuleInset + scrollingHorizontalPadding, capsuleInset);
    row->setSpacing(10);

    row->addWidget(pulseDot(), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    status_ = themedLabel(service.statusText(), themeFont(11.5, FontWeight::Bold), VantTheme::inkPrimary());
    count_ =
        themedLabel(frameCountText(service.capturedFrameCount()),
                    themeFont(10, FontWeight::Medium, FontDesign::Monospaced), VantTheme::inkSecondary());
    column->addWidget(status_);
    column->addWidget(count_);
    row->addLayout(column);
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    finish_ = new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Finish & Stitch"));
    finish_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(finish_, 0, Qt::AlignVCenter);
    cancel_ = new PillCancelButton;
    cancel_->setToolTip(QStringLiteral("Cancel Scrolling Capture"));
    row->addWidget(cancel_, 0, Qt::AlignVCenter);

    // The presses go on as they are; what a second one does is the caller's affair.
    connect(finish_, &QAbstractButton::clicked, this, [onFinish = std::move(onFinish)] {
        if (onFinish)
            onFinish();
    });
    connect(cancel_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(&service, &ScrollingCaptureService::statusTextChanged, this, [this](const QString& text) {
        status_->setText(text);
        updateGeometry();
    });
    connect(&service, &ScrollingCaptureService::capturedFrameCountChanged, this,
            [this](int count) { count_->setText(frameCountText(count)); });
}

QString ScrollingCapturePillView::frameCountText(int count) {
    return count == 1 ? QStringLiteral("1 frame captured") : QStringLiteral("%1 frames captured").arg(count);
}

void ScrollingCapturePillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF capsule = capsuleRect();
    paintCard(painter, capsule, CardStyle::overlayLabel(capsule.height() / 2.0, 1.5, 14.0, 5.0));
}

} // namespace vantorell
