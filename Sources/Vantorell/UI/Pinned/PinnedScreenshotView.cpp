#include "Vantorell/UI/Pinned/PinnedScreenshotView.h"

#include "Platform/CompositorWatch.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/Pinned/PinPillButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace vantorell {

namespace {

constexpr double pinCornerRadius = 8.0;
// Around the capsule, inside the pill widget: room for its shadow and its distance to the corner.
constexpr int pillInset = 8;
constexpr int pillPadding = 5;
constexpr int pillSpacing = 4;

const QString dimSymbol = QStringLiteral("eye.slash");
const QString undimSymbol = QStringLiteral("eye");

// The capsule behind the buttons, drawn inside the pill's inset.
class HoverPill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(pillInset, pillInset, -pillInset, -pillInset);
        paintCard(painter, capsule,
                  CardStyle::filled(capsule.height() / 2.0,
                                    VantTheme::withAlpha(VantTheme::alabasterElevated(), 0.95),
                                    VantTheme::hairlineBorder())
                      .withShadow(QColor(0, 0, 0, 46), 6.0, 2.0));
    }
};

} // namespace

PinnedScreenshotView::PinnedScreenshotView(QImage image, Actions actions,
                                           const platform::CompositorWatch& compositor, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), actions_(std::move(actions)), compositor_(compositor),
      pill_(new HoverPill(this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(pill_);
    row->setContentsMargins(pillInset + pillPadding, pillInset + pillPadding, pillInset + pillPadding,
                            pillInset + pillPadding);
    row->setSpacing(pillSpacing);
    const auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    buttons_ = {
        pinPillButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), call(actions_.onCopy), pill_),
        pinPillButton(QStringLiteral("pencil"), QStringLiteral("Annotate"), call(actions_.onAnnotate), pill_),
        pinPillButton(
            dimSymbol, QStringLiteral("Toggle Opacity"), [this] { toggleOpacity(); }, pill_),
        pinPillButton(QStringLiteral("xmark"), QStringLiteral("Unpin"), call(actions_.onClose), pill_),
    };
    for (PinPillButton* button : buttons_)
        row->addWidget(button, 0, Qt::AlignVCenter);
    pill_->adjustSize();
    pill_->hide();
}

QRectF PinnedScreenshotView::imageRect() const {
    if (image_.isNull())
        return QRectF(rect());
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
}

void PinnedScreenshotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF shown = imageRect();
    QPainterPath rounded;
    rounded.addRoundedRect(shown, pinCornerRadius, pinCornerRadius);
    painter.save();
    painter.setClipPath(rounded);
    painter.drawImage(shown, image_);
    painter.restore();
    const double line = isHovered_ ? 2.0 : 1.0;
    painter.setPen(QPen(isHovered_ ? VantTheme::warmGold() : VantTheme::hairlineBorder(), line));
    painter.setBrush(Qt::NoBrush);
    const double inset = line / 2.0;
    painter.drawRoundedRect(shown.adjusted(inset, inset, -inset, -inset), pinCornerRadius, pinCornerRadius);
}

void PinnedScreenshotView::resizeEvent(QResizeEvent*) {
    pill_->move(width() - pill_->width(), 0);
}

void PinnedScreenshotView::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PinnedScreenshotView::leaveEvent(QEvent*) {
    setHovered(false);
}

void PinnedScreenshotView::setHovered(bool hovered) {
    if (isHovered_ == hovered)
        return;
    isHovered_ = hovered;
    pill_->setVisible(hovered);
    update();
}

QString PinnedScreenshotView::opacityNeedsCompositorText() {
    return QStringLiteral("Opacity needs a compositing manager");
}

void PinnedScreenshotView::toggleOpacity() {
    // Only a compositing manager shows a window partly transparent; without one the pin would
    // claim a dim it does not show. Undimming stays possible, should the manager have stopped.
    if (!isDimmed_ && !compositor_.isCompositing()) {
        PinPillButton* toggle = buttons_[2];
        QToolTip::showText(toggle->mapToGlobal(QPoint(0, toggle->height())), opacityNeedsCompositorText(),
                           toggle);
        return;
    }
    isDimmed_ = !isDimmed_;
    buttons_[2]->setSymbolName(isDimmed_ ? undimSymbol : dimSymbol);
    if (actions_.onToggleOpacity)
        actions_.onToggleOpacity(isDimmed_);
}

} // namespace vantorell
