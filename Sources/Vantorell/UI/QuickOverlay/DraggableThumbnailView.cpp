#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include <QDrag>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr double kDragImageMinHeight = 64.0;
constexpr double kDragImageMaxHeight = 130.0;
constexpr double kDragImageFallbackHeight = 111.8;
constexpr double kDragImageInset = 2.0;
constexpr double kDragImageRadius = 8.0;
constexpr double kDragImageOpacity = 0.96;
constexpr double kDragImageStroke = 2.0;

bool hasPixels(const std::optional<QImage>& image) {
    return image && image->width() > 0 && image->height() > 0;
}

Qt::DropAction runRealDrag(QDrag& drag, Qt::DropActions actions) {
    return drag.exec(actions);
}

} // namespace

DraggableThumbnailView::DraggableThumbnailView(QWidget* parent) : QWidget(parent), dragRunner_(runRealDrag) {}

void DraggableThumbnailView::setPreviewImage(std::optional<QImage> image) {
    previewImage_ = std::move(image);
    update();
}

void DraggableThumbnailView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

QSizeF DraggableThumbnailView::dragImageSize(const std::optional<QImage>& image) {
    if (!hasPixels(image))
        return {dragImageWidth, kDragImageFallbackHeight};
    const double height = dragImageWidth * image->height() / image->width();
    return {dragImageWidth, std::clamp(height, kDragImageMinHeight, kDragImageMaxHeight)};
}

QPixmap DraggableThumbnailView::renderDragImage(const std::optional<QImage>& image, qreal devicePixelRatio) {
    const QSizeF size = dragImageSize(image);
    QPixmap pixmap(int(std::ceil(size.width() * devicePixelRatio)),
                   int(std::ceil(size.height() * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF inset = QRectF(QPointF(0, 0), size)
                             .adjusted(kDragImageInset, kDragImageInset, -kDragImageInset, -kDragImageInset);
    QPainterPath outline;
    outline.addRoundedRect(inset, kDragImageRadius, kDragImageRadius);
    painter.fillPath(outline, Qt::white);
    painter.setClipPath(outline);
    if (hasPixels(image)) {
        painter.setOpacity(kDragImageOpacity);
        painter.drawImage(inset, *image);
        painter.setOpacity(1.0);
    }
    // Stroked with the clip still on, so only the inner half of the line shows.
    painter.strokePath(outline, QPen(VantTheme::dragOutlineGold(), kDragImageStroke));
    return pixmap;
}

void DraggableThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (cornerRadius_ > 0.0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), VantTheme::warmStoneCanvas());
    if (!hasPixels(previewImage_))
        return;
    const double w = previewImage_->width();
    const double h = previewImage_->height();
    const double scale = std::min(width() / w, height() / h);
    const QRectF target((width() - w * scale) / 2.0, (height() - h * scale) / 2.0, w * scale, h * scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *previewImage_);
}

void DraggableThumbnailView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    mouseDownLocation_ = event->position();
    didStartDrag_ = false;
}

void DraggableThumbnailView::mouseMoveEvent(QMouseEvent* event) {
    if (didStartDrag_ || !mouseDownLocation_ || !dragFileURL_)
        return;
    if (QLineF(*mouseDownLocation_, event->position()).length() < dragThreshold)
        return;
    didStartDrag_ = true;
    startDrag();
}

void DraggableThumbnailView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool clicked = mouseDownLocation_ && !didStartDrag_;
    mouseDownLocation_.reset();
    didStartDrag_ = false;
    // Last, and from a copy: the click may close the card and take this view with it.
    if (clicked && onSingleClick) {
        const auto click = onSingleClick;
        click();
    }
}

void DraggableThumbnailView::startDrag() {
    // Held apart from the view: the card may close while the drag is in flight.
    const auto notify = onDragStateChanged;
    if (notify)
        notify(true);

    auto* mime = new QMimeData();
    mime->setUrls({*dragFileURL_});
    auto* drag = new QDrag(this);
    // The window system keeps the drag after it has ended, so a late reader of the dropped file's
    // address still gets it, and deletes it when done; the card may well be gone by then.
    drag->setParent(nullptr);
    drag->setMimeData(mime);
    const QPixmap image = renderDragImage(previewImage_, devicePixelRatioF());
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(int(std::lround(image.deviceIndependentSize().width() / 2.0)),
                            int(std::lround(image.deviceIndependentSize().height() / 2.0))));

    QPointer<DraggableThumbnailView> self(this);
    dragInFlight_ = true;
    // Copy only, for drops inside the app and outside alike: the file stays where it is.
    dragRunner_(*drag, Qt::CopyAction);
    if (notify)
        notify(false);
    if (!self)
        return;
    dragInFlight_ = false;
    // The drag ate the release where the window system has one: the next press starts afresh.
    // didStartDrag stays set so that a release still to come is no click.
    mouseDownLocation_.reset();
    emit dragEnded();
}

} // namespace vantorell
