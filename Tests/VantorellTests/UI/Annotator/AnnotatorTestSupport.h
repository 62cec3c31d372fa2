#pragma once

#include "ManualScheduler.h"
#include "UI/SelectionOverlayTestSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "Vantorell/UI/Annotator/EyedropperLoupeOverlay.h"
#include "Vantorell/UI/Annotator/InlineTextEditor.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <vector>

namespace vantorell::testing {

// What an annotator window handed out, and how often it rendered.
struct AnnotatorRecord {
    int renders = 0;
    bool failRendering = false;
    std::vector<QImage> copied;
    std::vector<std::pair<QImage, ExportFormat>> saved;
    std::vector<QImage> askedAI;
    std::vector<SampledPixelColor> colours;
    bool saveSucceeds = true;

    AnnotatorActions actions() {
        return AnnotatorActions{
            [this](const QImage& image) { copied.push_back(image); },
            [this](const QImage& image, ExportFormat format) {
                saved.emplace_back(image, format);
                return saveSucceeds;
            },
            [this](const QImage& image) { askedAI.push_back(image); },
            [this](const SampledPixelColor& colour) { colours.push_back(colour); },
            {},
        };
    }
    // The real renderer, counted; throws while failRendering is set.
    CompositeRenderer renderer() {
        return [this, real = AnnotatorView::defaultRenderer()](const QImage& base,
                                                               const AnnotationDocumentSnapshot& snapshot,
                                                               PreviousComposite* previous) {
            ++renders;
            if (failRendering)
                throw std::runtime_error("no context");
            return real(base, snapshot, previous);
        };
    }
};

// A white screenshot with a few known coloured pixels.
inline QImage plainFixture(QSize size = QSize(400, 300), QColor colour = Qt::white) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// One annotator view on `image`, sized so that the canvas shows it at `viewSize`, shown.
struct AnnotatorHarness {
    AnnotatorRecord record;
    ManualScheduler scheduler;
    std::unique_ptr<AnnotatorView> view;

    explicit AnnotatorHarness(const QImage& image = plainFixture(), QSize viewSize = QSize(1000, 700)) {
        view = std::make_unique<AnnotatorView>(
            image,
            std::make_unique<AnnotationEditorEngine>(QSizeF(image.size()), AnnotationDocumentSnapshot(), 100),
            record.actions(), record.renderer(), scheduler);
        view->resize(viewSize);
        view->show();
        QCoreApplication::processEvents();
    }

    AnnotationEditorEngine& engine() const { return view->engine(); }
    CanvasView* canvas() const { return view->canvas(); }
    const AnnotatorViewState& state() const { return view->state(); }
    QPointF at(ImagePoint point) const { return canvas()->layout().imageToView(point); }
};

// A left-button press at `from`, moves through `through`, and the release at the last point.
inline void dragThrough(QWidget* widget, QPointF from, const std::vector<QPointF>& through) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF& point : through)
        sendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, through.empty() ? from : through.back(), Qt::LeftButton,
              Qt::NoButton);
}

inline void hoverAt(QWidget* widget, QPointF at) {
    sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

} // namespace vantorell::testing
