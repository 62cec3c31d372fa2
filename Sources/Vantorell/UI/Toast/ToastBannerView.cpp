#include "Vantorell/UI/Toast/ToastBannerView.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vantorell {

namespace {

constexpr int bannerOuterPadding = 6;
constexpr int bannerHorizontalPadding = 14;
constexpr int bannerVerticalPadding = 10;

} // namespace

ToastBannerView::ToastBannerView(const Content& content, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), isError_(content.isError) {
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(
        bannerOuterPadding + bannerHorizontalPadding, bannerOuterPadding + bannerVerticalPadding,
        bannerOuterPadding + bannerHorizontalPadding, bannerOuterPadding + bannerVerticalPadding);
    outer->setSpacing(0);
    row_ = new QHBoxLayout();
    row_->setSpacing(10);
    outer->addStretch(1);
    outer->addLayout(row_);
    outer->addStretch(1);

    symbol_ = new SymbolView(content.symbol,
                             content.isError ? VantTheme::recordCrimson() : VantTheme::warmGold(), 20);
    row_->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    title_ = new ElidedLabel(content.title, themeFont(13, FontWeight::Semibold), VantTheme::inkPrimary());
    column->addWidget(title_);
    if (content.subtitle && !content.subtitle->isEmpty()) {
        subtitle_ = new ElidedLabel(*content.subtitle, themeFont(11.5), VantTheme::inkSecondary());
        // Subtitles carry file names, folder paths and the system's own words: what tells them
        // apart is often at the end (the folder that failed), so a cut keeps both ends.
        subtitle_->setElideMode(Qt::ElideMiddle);
        column->addWidget(subtitle_);
    }
    row_->addLayout(column, 0);
    row_->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    if (content.actionTitle) {
        action_ = new DaylightButton(DaylightButton::Kind::Secondary, *content.actionTitle);
        row_->addWidget(action_, 0, Qt::AlignVCenter);
        connect(action_, &QAbstractButton::clicked, this, [onAction = std::move(onAction)] {
            if (onAction)
                onAction();
        });
    }
}

QRectF ToastBannerView::cardRect() const {
    const QRect row = row_->geometry();
    return QRectF(bannerOuterPadding, row.y() - bannerVerticalPadding, width() - 2 * bannerOuterPadding,
                  row.height() + 2 * bannerVerticalPadding);
}

void ToastBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor stroke =
        isError_ ? VantTheme::withAlpha(VantTheme::recordCrimson(), 0.45) : VantTheme::hairlineBorder();
    paintCard(painter, cardRect(),
              CardStyle::filled(12.0, VantTheme::alabasterElevated(), stroke)
                  .withShadow(VantTheme::shade(0.16), 14.0, 5.0));
}

} // namespace vantorell
