// Smart auto-redact: one scan of the unedited screenshot at a time, its regions added as one
// pixelate edit, and the banner that reports it.
#include "Vantorell/UI/Annotator/AnnotatorView.h"

#include "Vantorell/UI/Annotator/AutoRedactBanner.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"
#include "VantorellCore/Recognition/OCRService.h"

namespace vantorell {

void AnnotatorView::setSensitiveRegionDetector(SensitiveRegionDetector detector) {
    detectSensitiveRegions_ = std::move(detector);
}

void AnnotatorView::runSmartAutoRedact() {
    if (state_.isAutoRedacting)
        return;
    state_.isAutoRedacting = true;
    showAutoRedactBanner(std::nullopt);
    SensitiveRegionDetector detect = detectSensitiveRegions_;
    if (!detect) {
        detect = [](QImage image, double padding) {
            return OCRService::detectSensitiveRegions(std::move(image), padding);
        };
    }
    scanForSensitiveText(QPointer<AnnotatorView>(this), std::move(detect), baseImage_);
}

// Holds the window weakly: it may close and go while recognition runs, and then the result is
// dropped. The detector is held by the frame, so a test's detector outlives a closed window.
QCoro::Task<> AnnotatorView::scanForSensitiveText(QPointer<AnnotatorView> self,
                                                  SensitiveRegionDetector detect, QImage image) {
    QList<DetectedSensitiveRegion> regions;
    bool failed = false;
    try {
        // Started outside the co_await expression, whose temporaries not every compiler keeps
        // alive across the suspension.
        auto scan = detect(std::move(image), autoRedactPadding);
        regions = co_await std::move(scan);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->failAutoRedact();
    else
        self->finishAutoRedact(regions);
}

void AnnotatorView::finishAutoRedact(const QList<DetectedSensitiveRegion>& regions) {
    state_.isAutoRedacting = false;
    if (regions.isEmpty()) {
        showAutoRedactBanner(AutoRedactBanner::noneFoundText);
    } else {
        QList<ImageRect> rects;
        rects.reserve(regions.size());
        for (const DetectedSensitiveRegion& region : regions)
            rects.append(region.rect);
        const QList<AnnotationItem> added = engine_->addRedactions(rects, RedactionStyle::pixelate);
        showAutoRedactBanner(autoRedactBannerText(regions, added.size()));
    }
    // Restarted by every result, so that an earlier scan's clearing never cuts a later banner short.
    autoRedactBannerClear_ =
        scheduler_.after(autoRedactBannerDuration, [self = QPointer<AnnotatorView>(this)] {
            if (self)
                self->showAutoRedactBanner(std::nullopt);
        });
}

void AnnotatorView::failAutoRedact() {
    state_.isAutoRedacting = false;
    showAutoRedactBanner(AutoRedactBanner::failedText);
}

void AnnotatorView::showAutoRedactBanner(const std::optional<QString>& banner) {
    autoRedactBannerClear_.cancel();
    state_.autoRedactBanner = banner;
    changed();
}

} // namespace vantorell
