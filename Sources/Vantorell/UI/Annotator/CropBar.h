#pragma once

#include "VantorellCore/Models/ImageRect.h"

#include <QWidget>

class QLabel;

namespace vantorell {

class AnnotatorView;
class DaylightButton;

// The bar over the canvas while a crop waits: its size in whole pixels, Apply Crop and Cancel, on
// a raised capsule ringed in gold.
class CropBar : public QWidget {
    Q_OBJECT
public:
    // Room around the capsule for its shadow.
    static constexpr int shadowMargin = 14;

    explicit CropBar(AnnotatorView& view, QWidget* parent = nullptr);

    // "Crop: 120 × 80 px": the fractions are dropped, not rounded.
    static QString sizeText(const ImageRect& rect);

    void setRect(const ImageRect& rect);

    QLabel* sizeLabel() const { return size_; }
    DaylightButton* applyButton() const { return apply_; }
    DaylightButton* cancelButton() const { return cancel_; }
    QRectF capsuleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* size_;
    DaylightButton* apply_;
    DaylightButton* cancel_;
};

} // namespace vantorell
