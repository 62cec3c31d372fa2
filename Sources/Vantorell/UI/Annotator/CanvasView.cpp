#include "Vantorell/UI/Annotator/CanvasView.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/AreaAverageScaler.h"
#include "Vantorell/UI/Annotator/CheckerboardPatternView.h"
#include "Vantorell/UI/Annotator/EyedropperLoupeOverlay.h"
#include "Vantorell/UI/Annotator/InlineTextEditor.h"
#include "Vantorell/UI/Annotator/LiveOverlay.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Support/PoolThread.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vantorell {

namespace {

// Room around the displayed image for its shadow (radius 14, 6 down).
constexpr int shadowMargin = 24;
constexpr double shadowRadius = 14;
constexpr double shadowOffset = 6;

// The image's drop shadow: the rectangle blurred with a gaussian of half the radius, drawn as one
// ring per point of distance from its edge, and only where the opaque image does not cover it.
// Blurring a mask of the whole image would cost as much as rendering a large screenshot.
void paintImageShadow(QPainter& painter, const QRectF& imageRect, double opacity) {
    const QRectF shadow = imageRect.translated(0, shadowOffset);
    const double sigma = shadowRadius / 2;
    const int reach = int(std::ceil(3 * sigma));
    painter.save();
    painter.setClipRegion(QRegion(shadow.adjusted(-reach, -reach, reach, reach).toAlignedRect())
                              .subtracted(QRegion(imageRect.toAlignedRect())));
    painter.setBrush(Qt::NoBrush);
    for (int ring = -reach; ring < reach; ++ring) {
        const double distance = ring + 0.5;
        const double alpha = opacity * 0.5 * std::erfc(distance / (sigma * std::sqrt(2.0)));
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(alpha)), 1));
        painter.drawRect(shadow.adjusted(-distance, -distance, distance, distance));
    }
    painter.restore();
}

// The smallest rectangle holding every pixel in which two pictures of one size and format differ;
// empty when they are the same. The rows are compared in strips on the thread pool.
QRect changedArea(const QImage& before, const QImage& after) {
    constexpr int stripHeight = 64;
    const int strips = (after.height() + stripHeight - 1) / stripHeight;
    std::vector<QRect> found(static_cast<size_t>(strips));
    const size_t rowBytes = size_t(after.width()) * 4;
    PoolThread::forEach(strips, [&](qsizetype strip) {
        QRect area;
        const int top = int(strip) * stripHeight;
        for (int y = top; y < std::min(after.height(), top + stripHeight); ++y) {
            const auto* was = reinterpret_cast<const quint32*>(before.constScanLine(y));
            const auto* is = reinterpret_cast<const quint32*>(after.constScanLine(y));
            if (std::memcmp(was, is, rowBytes) == 0)
                continue;
            int left = 0;
            while (was[left] == is[left])
                ++left;
            int right = after.width() - 1;
            while (was[right] == is[right])
                --right;
            area |= QRect(QPoint(left, y), QPoint(right, y));
        }
        found[size_t(strip)] = area;
    });
    QRect area;
    for (const QRect& part : found)
        area |= part;
    return area;
}

} // namespace

CanvasView::CanvasView(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), view_(view), loupe_(new EyedropperLoupeOverlay(this)),
      textEditor_(new InlineTextEditor(view, this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    loupe_->hide();
    connect(&view_, &AnnotatorView::stateChanged, this, &CanvasView::sync);
    connect(&view_, &AnnotatorView::renderedImageChanged, this, &CanvasView::sync);
    connect(&view_.engine(), &AnnotationEditorEngine::selectedToolChanged, this, &CanvasView::sync);
    connect(&view_.engine(), &AnnotationEditorEngine::selectedAnnotationIDChanged, this, &CanvasView::sync);
    connect(&view_.engine(), &AnnotationEditorEngine::selectedColorChanged, this, &CanvasView::sync);
    connect(&view_.engine(), &AnnotationEditorEngine::strokeWidthChanged, this, &CanvasView::sync);
}

CanvasLayout CanvasView::layout() const {
    // The displayed composite follows a held beautifier slider, and so must the mapping onto it.
    return CanvasLayout::fit(QSizeF(size()), view_.displayedImage().size(), view_.engine().imageSize(),
                             view_.effectiveDocument());
}

void CanvasView::sync() {
    const CanvasLayout current = layout();
    syncLoupe(current);
    syncTextEditor(current);
    update();
}

void CanvasView::syncLoupe(const CanvasLayout&) {
    const AnnotatorViewState& state = view_.state();
    const bool show = view_.engine().selectedTool() == AnnotationTool::eyedropper && state.hoverViewPoint &&
                      state.hoverLoupeSample;
    if (show) {
        loupe_->setLoupe(*state.hoverLoupeSample);
        const QPointF centre = loupePosition(*state.hoverViewPoint, QSizeF(size()));
        const QSize side = loupe_->sizeHint();
        loupe_->setGeometry(QRect(QPoint(int(std::lround(centre.x() - side.width() / 2.0)),
                                         int(std::lround(centre.y() - side.height() / 2.0))),
                                  side));
    }
    loupe_->setVisible(show);
}

void CanvasView::syncTextEditor(const CanvasLayout& current) {
    const AnnotatorViewState& state = view_.state();
    if (!state.pendingTextOrigin) {
        textEditor_->dismiss();
        return;
    }
    textEditor_->present(textEditorCenter(current.imageToView(*state.pendingTextOrigin), QSizeF(size()),
                                          textEditor_->cardSize()));
}

void CanvasView::ensureCache(const CanvasLayout& current) {
    const QImage& image = view_.displayedImage();
    const QSize size(std::max(1, int(std::lround(current.displayRect.width()))),
                     std::max(1, int(std::lround(current.displayRect.height()))));
    const double ratio = devicePixelRatioF();
    const BeautifierConfig& beautifier = view_.effectiveBeautifier();
    const bool backdrop = beautifier.isEnabled;
    const bool transparent = backdrop && beautifier.preset == BeautifierPreset::transparent;
    const CacheKey key{image.cacheKey(), size, ratio, backdrop, transparent};
    if (key == cacheKey_ && !cache_.isNull())
        return;
    const CacheKey previous = cacheKey_;
    cacheKey_ = key;
    if (!cache_.isNull() && updateCache(image, previous, key))
        return;
    ++cacheBuilds_;

    // The picture is shrunk with the pool's help; the rest is painted into an image on a pool
    // thread, where Qt paints the shadow's many thin rings in line (see PoolThread).
    const QSize devicePixels(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    const bool exact = exactlyPlaced(image, devicePixels, ratio);
    const QImage scaled = exact ? AreaAverageScaler::scaled(image, devicePixels)
                                : image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize full(size.width() + 2 * shadowMargin, size.height() + 2 * shadowMargin);
    QImage composed(QSize(int(std::ceil(full.width() * ratio)), int(std::ceil(full.height() * ratio))),
                    QImage::Format_ARGB32_Premultiplied);
    composed.setDevicePixelRatio(ratio);
    composed.fill(Qt::transparent);
    auto compose = [&] {
        QPainter painter(&composed);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF imageRect(shadowMargin, shadowMargin, size.width(), size.height());
        paintImageShadow(painter, imageRect, backdrop ? 0.08 : 0.16);
        if (transparent) {
            // The see-through backdrop shows over squares, not over the canvas's own colour.
            QPainterPath clip;
            clip.addRoundedRect(imageRect, 6, 6);
            painter.save();
            painter.setClipPath(clip);
            CheckerboardPatternView::paint(painter, imageRect);
            painter.restore();
        }
        painter.drawImage(imageRect, scaled);
    };
    PoolThread::run(compose);
    cache_ = std::move(composed);
    cachedImage_ = image;
    cacheOffset_ = QPointF(-shadowMargin, -shadowMargin);
}

bool CanvasView::exactlyPlaced(const QImage& image, QSize devicePixels, double ratio) {
    // Whole device pixels per point put the shrunk picture pixel for pixel into the cache.
    return ratio == std::round(ratio) && AreaAverageScaler::canScale(image, devicePixels);
}

bool CanvasView::updateCache(const QImage& image, const CacheKey& previous, const CacheKey& key) {
    // Only a new composite of the old size, shown at the old size, over no squares: then the cache
    // differs from the old one only where the composite does, and the composite's pixels replace
    // the cache's there (over an opaque part of the cache nothing shows through).
    const QSize devicePixels(int(std::lround(key.size.width() * key.devicePixelRatio)),
                             int(std::lround(key.size.height() * key.devicePixelRatio)));
    if (key.size != previous.size || key.devicePixelRatio != previous.devicePixelRatio ||
        key.backdrop != previous.backdrop || key.transparent || previous.transparent ||
        cachedImage_.size() != image.size() || cachedImage_.format() != image.format() ||
        !exactlyPlaced(image, devicePixels, key.devicePixelRatio))
        return false;
    // The renderer names the part it drew again; otherwise the two composites are compared.
    const std::optional<AnnotatorView::CompositeChange>& change = view_.compositeChange();
    const QRect differing =
        change && change->from == cachedImage_.cacheKey() && change->to == image.cacheKey()
            ? change->area
            : changedArea(cachedImage_, image);
    const QRect changed = AreaAverageScaler::areaDependingOn(image.size(), devicePixels, differing);
    const int margin = int(std::lround(shadowMargin * key.devicePixelRatio));
    AreaAverageScaler::scaleInto(image, devicePixels, changed,
                                 cache_.bits() + margin * cache_.bytesPerLine() + margin * 4,
                                 cache_.bytesPerLine());
    cachedImage_ = image;
    return true;
}

void CanvasView::paintEvent(QPaintEvent*) {
    const CanvasLayout current = layout();
    ensureCache(current);
    QPainter painter(this);
    const QPointF origin = current.displayRect.topLeft() + cacheOffset_;
    painter.drawImage(QPointF(std::round(origin.x()), std::round(origin.y())), cache_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawLiveOverlay(painter, current, view_.engine(), view_.state());
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_)
        return;
    pressed_ = true;
    pressPoint_ = event->position();
    const CanvasLayout current = layout();
    const ImagePoint start = current.viewToImage(pressPoint_);
    view_.dragChanged(start, start);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    const CanvasLayout current = layout();
    if (pressed_ && (event->buttons() & Qt::LeftButton))
        view_.dragChanged(current.viewToImage(pressPoint_), current.viewToImage(event->position()));
    view_.hover(event->position(), current.viewToImage(event->position()));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    const CanvasLayout current = layout();
    view_.dragEnded(current.viewToImage(pressPoint_), current.viewToImage(event->position()));
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    view_.hoverEnded();
}

} // namespace vantorell
