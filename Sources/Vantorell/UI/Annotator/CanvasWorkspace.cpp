#include "Vantorell/UI/Annotator/CanvasWorkspace.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "Vantorell/UI/Annotator/CropBar.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vantorell {

CanvasWorkspace::CanvasWorkspace(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), view_(view), canvas_(new CanvasView(view, this)), cropBar_(new CropBar(view, this)) {
    auto* layout = new QVBoxLayout(this);
    const int margin = int(AnnotatorView::canvasMargin);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(canvas_);
    cropBar_->hide();
    connect(&view_, &AnnotatorView::stateChanged, this, &CanvasWorkspace::sync);
    connect(&view_.engine(), &AnnotationEditorEngine::selectedToolChanged, this, &CanvasWorkspace::sync);
}

void CanvasWorkspace::sync() {
    const std::optional<ImageRect>& pending = view_.state().pendingCropRect;
    const bool show = view_.engine().selectedTool() == AnnotationTool::crop && pending &&
                      pending->width > 0.5 && pending->height > 0.5;
    if (show) {
        cropBar_->setRect(*pending);
        placeCropBar();
        cropBar_->raise();
    }
    cropBar_->setVisible(show);
}

void CanvasWorkspace::placeCropBar() {
    // The capsule, not its shadow margin, sits 12 points below the top.
    const QSize size = cropBar_->sizeHint();
    cropBar_->setGeometry((width() - size.width()) / 2, 12 - CropBar::shadowMargin, size.width(),
                          size.height());
}

void CanvasWorkspace::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), VantTheme::warmStoneCanvas());
}

void CanvasWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCropBar();
}

} // namespace vantorell
