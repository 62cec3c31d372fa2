#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"

#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr double labelPaddingH = 8.0;
constexpr double labelPaddingV = 4.0;

QRectF spanned(const QPointF& a, const QPointF& b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QFont labelFont() {
    return themeFont(11.5, FontWeight::Semibold, FontDesign::Monospaced);
}

constexpr double idleDim = 0.26;
constexpr double dimAroundSelection = 0.32;

QImage dimmedCopy(const QImage& picture, double dim) {
    QImage dimmed = picture.copy();
    QPainter(&dimmed).fillRect(dimmed.rect(), VantTheme::shade(dim));
    return dimmed;
}

} // namespace

AreaSelectionOverlayView::AreaSelectionOverlayView(AreaSelectionMode mode, const QImage& snapshotImage,
                                                   const QSizeF& screenSize, double devicePixelRatio,
                                                   bool showInstructions, Callbacks callbacks,
                                                   AppPreferences& preferences, QWidget* parent)
    : QWidget(parent), mode_(mode), snapshotImage_(snapshotImage), screenSize_(screenSize),
      devicePixelRatio_(devicePixelRatio), showInstructions_(showInstructions), callbacks_(std::move(callbacks)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A frozen snapshot covers every pixel, so nothing behind it needs clearing.
    if (!snapshotImage_.isNull())
        setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(screenSize.toSize());
    if (!showInstructions_)
        return;

    if (mode_ == AreaSelectionMode::recordArea)
        options_ = new RecordOptionsBar(
            preferences,
            [this] {
                if (callbacks_.onFullScreenRecord)
                    callbacks_.onFullScreenRecord();
            },
            nullptr);
    bar_ = new SelectionOverlayBar(
        new SelectionOverlayDot(instructionDotColour(mode_)), instructionText(mode_), options_,
        [this] {
            if (callbacks_.onCancel)
                callbacks_.onCancel();
        },
        this);
    bar_->placeAtTopOf(this);
}

AreaSelectionOverlayView::Backdrop AreaSelectionOverlayView::Backdrop::of(const QImage& picture) {
    if (picture.isNull())
        return {};
    return {picture, dimmedCopy(picture, idleDim), dimmedCopy(picture, dimAroundSelection)};
}

void AreaSelectionOverlayView::setBackdrop(Backdrop backdrop) {
    backdrop_ = std::move(backdrop);
    setAttribute(Qt::WA_OpaquePaintEvent, !snapshotImage_.isNull() || hasBackdrop());
    update();
}

double AreaSelectionOverlayView::minimumSelectionSide(AreaSelectionMode mode) {
    return mode == AreaSelectionMode::recordArea ? 16.0 : 6.0;
}

std::optional<QRectF> AreaSelectionOverlayView::selectionRect() const {
    if (!dragStart_ || !dragCurrent_)
        return std::nullopt;
    return visiblePart(spanned(*dragStart_, *dragCurrent_));
}

QRectF AreaSelectionOverlayView::visiblePart(const QRectF& dragged) const {
    // A drag that leaves this screen keeps reporting points beyond its edges; only the part on
    // this screen is captured, so only that part is outlined, measured and accepted.
    const QRectF visible = dragged & QRectF(QPointF(0, 0), screenSize_);
    return visible.isEmpty() ? QRectF(dragged.topLeft(), QSizeF(0, 0)) : visible;
}

QString AreaSelectionOverlayView::sizeLabelText(const QSizeF& selection, double devicePixelRatio) {
    return QStringLiteral("%1 \u00d7 %2")
        .arg(std::lround(selection.width() * devicePixelRatio))
        .arg(std::lround(selection.height() * devicePixelRatio));
}

QPointF AreaSelectionOverlayView::sizeLabelCentre(const QRectF& selection, const QSizeF& screenSize) {
    const double x = std::min(screenSize.width() - 60.0, std::max(60.0, selection.right() - 46.0));
    const double y = selection.top() > 36.0 ? selection.top() - 18.0
                                            : std::min(screenSize.height() - 24.0, selection.bottom() + 18.0);
    return {x, y};
}

std::optional<QRectF> AreaSelectionOverlayView::sizeLabelRect() const {
    const std::optional<QRectF> selection = selectionRect();
    if (!selection || selection->width() <= 4.0 || selection->height() <= 4.0)
        return std::nullopt;
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(sizeLabelText(selection->size(), devicePixelRatio_)) +
                          2 * labelPaddingH,
                      metrics.height() + 2 * labelPaddingV);
    const QPointF centre = sizeLabelCentre(*selection, screenSize_);
    return QRectF(centre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
}

void AreaSelectionOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF whole(QPointF(0, 0), screenSize_);
    const std::optional<QRectF> selection = selectionRect();
    const bool cutOut = selection && selection->width() > 1.0 && selection->height() > 1.0;
    if (hasBackdrop())
        paintBackdrop(painter, cutOut ? selection : std::nullopt);
    else if (!snapshotImage_.isNull())
        painter.drawImage(whole, snapshotImage_);

    painter.setRenderHint(QPainter::Antialiasing);
    if (cutOut) {
        if (!hasBackdrop()) {
            QPainterPath dim;
            dim.setFillRule(Qt::OddEvenFill);
            dim.addRect(whole);
            dim.addRect(*selection);
            painter.fillPath(dim, VantTheme::shade(dimAroundSelection));
        }
        QPainterPath edge;
        edge.addRect(*selection);
        painter.strokePath(edge, QPen(VantTheme::warmGold(), 2.0));
        QPainterPath inner;
        inner.addRect(selection->adjusted(1.5, 1.5, -1.5, -1.5));
        QColor white(Qt::white);
        white.setAlphaF(0.85f);
        painter.strokePath(inner, QPen(white, 1.0));
    } else if (!hasBackdrop()) {
        painter.fillRect(whole, VantTheme::shade(idleDim));
    }
    if (selection)
        paintSizeLabel(painter, *selection);
}

void AreaSelectionOverlayView::paintBackdrop(QPainter& painter, const std::optional<QRectF>& cutOut) const {
    const QRectF whole(QPointF(0, 0), screenSize_);
    painter.drawImage(whole, cutOut ? backdrop_.dimmedAround : backdrop_.dimmed);
    if (!cutOut)
        return;
    const double scaleX = backdrop_.plain.width() / screenSize_.width();
    const double scaleY = backdrop_.plain.height() / screenSize_.height();
    const QRectF source(cutOut->x() * scaleX, cutOut->y() * scaleY, cutOut->width() * scaleX,
                        cutOut->height() * scaleY);
    painter.drawImage(*cutOut, backdrop_.plain, source);
}

void AreaSelectionOverlayView::paintSizeLabel(QPainter& painter, const QRectF& selection) const {
    const std::optional<QRectF> rect = sizeLabelRect();
    if (!rect)
        return;
    paintCard(painter, *rect, CardStyle::overlayLabel(rect->height() / 2.0, 1.0, 6.0, 2.0));
    painter.setFont(labelFont());
    painter.setPen(VantTheme::inkPrimary());
    painter.drawText(*rect, Qt::AlignCenter | Qt::TextSingleLine,
                     sizeLabelText(selection.size(), devicePixelRatio_));
}

void AreaSelectionOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressPoint_ = event->position();
    // A press on the instruction bar's background reaches here through the bar, which hides as
    // soon as the drag starts; the rest of the gesture must come here whatever is shown or hidden.
    grabMouse();
}

void AreaSelectionOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPoint_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF current = event->position();
    if (!dragStart_) {
        const QPointF moved = current - *pressPoint_;
        if (std::hypot(moved.x(), moved.y()) < minimumDragDistance)
            return;
        // The selection starts where the button went down, not where the drag was recognised.
        dragStart_ = pressPoint_;
    }
    dragCurrent_ = current;
    updateBarVisibility();
    update();
}

void AreaSelectionOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressPoint_)
        return QWidget::mouseReleaseEvent(event);
    releaseMouse();
    const QPointF start = *pressPoint_;
    pressPoint_.reset();
    if (!dragStart_)
        return;
    const QRectF rect = spanned(start, event->position());
    const QRectF visible = visiblePart(rect);
    const double minimum = minimumSelectionSide(mode_);
    if (visible.width() >= minimum && visible.height() >= minimum) {
        if (callbacks_.onSelectRect)
            callbacks_.onSelectRect(rect);
        return;
    }
    dragStart_.reset();
    dragCurrent_.reset();
    updateBarVisibility();
    update();
}

void AreaSelectionOverlayView::hideEvent(QHideEvent* event) {
    if (mouseGrabber() == this)
        releaseMouse();
    QWidget::hideEvent(event);
}

void AreaSelectionOverlayView::updateBarVisibility() {
    if (bar_)
        bar_->setVisible(!dragStart_);
}

} // namespace vantorell
