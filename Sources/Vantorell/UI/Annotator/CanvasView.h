#pragma once

#include "Vantorell/UI/Annotator/CanvasLayout.h"

#include <QImage>
#include <QWidget>

namespace vantorell {

class AnnotatorView;
class EyedropperLoupeOverlay;
class InlineTextEditor;

// The annotator's drawing surface: the composite fitted into it, the live overlay over it, the
// eyedropper loupe and the inline text editor. Turns the left button's press, moves and release
// into the view's drag gesture, and the pointer's moves into its hover.
//
// The composite is drawn from an image shrunk once to its displayed size (shadow included), so a
// pointer move repaints the overlay and copies pixels, but never scales the screenshot. A new
// composite of the same size (a committed mark) is shrunk again only where it changed (where the
// renderer drew again, or else where the two differ); a new size or backdrop builds the cache anew.
class CanvasView : public QWidget {
    Q_OBJECT
public:
    CanvasView(AnnotatorView& view, QWidget* parent = nullptr);

    // The fit for the present size, composite and document.
    CanvasLayout layout() const;

    EyedropperLoupeOverlay* loupe() const { return loupe_; }
    InlineTextEditor* textEditor() const { return textEditor_; }
    // How often the cache was built anew (not only mended where the composite changed): a measure
    // for tests and benchmarks.
    int cacheBuilds() const { return cacheBuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct CacheKey {
        qint64 image = 0;
        QSize size;
        double devicePixelRatio = 0;
        bool backdrop = false;
        bool transparent = false;
        bool operator==(const CacheKey&) const = default;
    };

    void sync();
    void syncLoupe(const CanvasLayout& layout);
    void syncTextEditor(const CanvasLayout& layout);
    void ensureCache(const CanvasLayout& layout);
    // Mends the cache where `image` differs from the composite it was made from, when only the
    // composite changed; false when the cache must be built anew.
    bool updateCache(const QImage& image, const CacheKey& previous, const CacheKey& key);
    static bool exactlyPlaced(const QImage& image, QSize devicePixels, double ratio);

    AnnotatorView& view_;
    EyedropperLoupeOverlay* loupe_;
    InlineTextEditor* textEditor_;
    QImage cache_;
    // The composite the cache shows, kept to find what the next one changed.
    QImage cachedImage_;
    QPointF cacheOffset_;
    CacheKey cacheKey_;
    int cacheBuilds_ = 0;
    bool pressed_ = false;
    QPointF pressPoint_;
};

} // namespace vantorell
