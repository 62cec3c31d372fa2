// The beautifier sidebar's place in the window, and the live backdrop a held slider shows.
#include "Vantorell/UI/Annotator/AnnotatorView.h"

#include "Vantorell/UI/Annotator/SidebarSlot.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

namespace vantorell {

void AnnotatorView::setShowBeautifierPanel(bool show) {
    if (state_.showBeautifierPanel == show)
        return;
    state_.showBeautifierPanel = show;
    sidebarSlot_->slide(show, sidebarAnimationDuration);
    changed();
}

void AnnotatorView::setLiveBeautifier(const std::optional<BeautifierConfig>& config) {
    if (liveBeautifier_ == config)
        return;
    liveBeautifier_ = config;
    emit liveBeautifierChanged();
    schedulePreviewRender();
}

AnnotationDocumentSnapshot AnnotatorView::effectiveDocument() const {
    AnnotationDocumentSnapshot document = engine_->current();
    if (liveBeautifier_)
        document.beautifier = *liveBeautifier_;
    return document;
}

const BeautifierConfig& AnnotatorView::effectiveBeautifier() const {
    return liveBeautifier_ ? *liveBeautifier_ : engine_->beautifier();
}

QImage AnnotatorView::renderPreview() {
    AnnotationDocumentSnapshot document = effectiveDocument();
    QImage image;
    std::optional<QRect> redrawn;
    try {
        // A change of a few marks is drawn again only where they lie, over the composite shown.
        if (previewDocument_ && !state_.renderedImage.isNull()) {
            PreviousComposite previous{state_.renderedImage, *previewDocument_, std::nullopt};
            image = renderer_(baseImage_, document, &previous);
            redrawn = previous.redrawn;
        } else {
            image = renderer_(baseImage_, document, nullptr);
        }
    } catch (...) {
        image = QImage();
    }
    compositeChange_.reset();
    if (redrawn && !image.isNull())
        compositeChange_ = CompositeChange{state_.renderedImage.cacheKey(), image.cacheKey(), *redrawn};
    previewDocument_ = std::move(document);
    return image;
}

// A slider reports many values between two passes of the event loop; rendering the full-size
// composite for each would stall the window, so only the last one of a pass is rendered.
void AnnotatorView::schedulePreviewRender() {
    if (previewRenderPending_)
        return;
    previewRenderPending_ = true;
    QMetaObject::invokeMethod(this, &AnnotatorView::renderPreviewIfStale, Qt::QueuedConnection);
}

void AnnotatorView::renderPreviewIfStale() {
    previewRenderPending_ = false;
    if (!appeared_ || previewDocument_ == effectiveDocument())
        return;
    state_.renderedImage = renderPreview();
    emit renderedImageChanged();
    changed();
}

} // namespace vantorell
