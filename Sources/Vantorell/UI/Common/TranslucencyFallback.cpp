#include "Vantorell/UI/Common/TranslucencyFallback.h"

#include "Platform/CompositorWatch.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace vantorell {

void TranslucencyFallback::attach(QWidget* window, platform::CompositorWatch& compositor, Painting painting) {
    new TranslucencyFallback(window, compositor, painting);
}

TranslucencyFallback::TranslucencyFallback(QWidget* window, platform::CompositorWatch& compositor,
                                           Painting painting)
    : QObject(window), window_(window), compositor_(compositor), painting_(painting) {
    window->installEventFilter(this);
    connect(&compositor_, &platform::CompositorWatch::compositingChanged, this, [this] {
        // Cards change how they paint; the shape follows once they have.
        window_->update();
        schedule();
    });
    if (window->isVisible())
        schedule();
}

QRegion TranslucencyFallback::paintedRegion(QWidget* window, Painting painting) {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (painting == Painting::itself) {
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    } else {
        // The window's own rendering is cut to the shape it has; its contents' is not, so a
        // shape can grow as they do.
        const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children)
            if (child->isVisible() && !child->isWindow())
                child->render(&image, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

TranslucencyFallback* TranslucencyFallback::of(const QWidget* window) {
    if (!window || !window->testAttribute(Qt::WA_TranslucentBackground))
        return nullptr;
    return window->findChild<TranslucencyFallback*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TranslucencyFallback::paintsFlat(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Widget)
        return false;
    return isFlat(static_cast<const QWidget*>(device)->window());
}

bool TranslucencyFallback::isFlat(const QWidget* window) {
    const TranslucencyFallback* fallback = of(window);
    return fallback && !fallback->compositor_.isCompositing();
}

void TranslucencyFallback::leaveShapeToContents(QWidget* window) {
    if (TranslucencyFallback* fallback = of(window))
        fallback->painting_ = Painting::shapedByContents;
}

bool TranslucencyFallback::eventFilter(QObject* watched, QEvent* event) {
    // Every repaint of the window or of anything in it comes through the window's update request,
    // showing the window included (it is painted whole then); the shape is taken again once it has
    // been painted. Taking it on the show as well would render the window twice for one paint.
    if (watched == window_ && !refreshing_) {
        switch (event->type()) {
        case QEvent::Resize:
            // A window that paints itself is only rendered whole while it has no shape.
            if (painting_ == Painting::itself && !window_->mask().isEmpty())
                window_->clearMask();
            if (window_->isVisible())
                schedule();
            break;
        case QEvent::UpdateRequest:
            schedule();
            break;
        default:
            break;
        }
    }
    return false;
}

void TranslucencyFallback::schedule() {
    if (std::exchange(pending_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        refresh();
    });
}

void TranslucencyFallback::refresh() {
    if (!window_->isVisible())
        return;
    refreshing_ = true;
    if (compositor_.isCompositing()) {
        if (!window_->mask().isEmpty())
            window_->clearMask();
    } else {
        if (painting_ == Painting::shapedByContents) {
            refreshing_ = false;
            return;
        }
        if (painting_ == Painting::itself && !window_->mask().isEmpty()) {
            refreshing_ = false;
            return;
        }
        const QRegion painted = paintedRegion(window_, painting_);
        // An empty mask would mean no shape at all, the whole window shown; one pixel stands in.
        const QRegion shape = painted.isEmpty() ? QRegion(0, 0, 1, 1) : painted;
        const QRegion before = window_->mask();
        if (shape != before) {
            window_->setMask(shape);
            // The paint that grew the contents was cut to the old shape: what the new shape
            // uncovers has never been painted and would show black until the next change.
            if (!before.isEmpty()) {
                const QRegion uncovered = shape.subtracted(before);
                if (!uncovered.isEmpty())
                    window_->update(uncovered);
            }
        }
    }
    refreshing_ = false;
}

} // namespace vantorell
