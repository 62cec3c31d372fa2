#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;

namespace vantorell {

class AnnotatorView;
class CapsuleLabel;
class ColorSwatchButton;
class ColourDot;
class DaylightButton;
class StrokePresetButton;

// The toolbar's second row: colour swatches and stroke presets always, the selected tool's own
// options, the auto-redact result line and Reset Crop whatever the tool, and the composite's pixel
// size at the trailing end. It keeps nothing of its own: refresh() reads the engine and the view.
class ToolOptionsRow : public QWidget {
    Q_OBJECT
public:
    // The Dim slider's integer steps per unit of opacity: fine enough to reach every value
    // between its ends that a percentage can name.
    static constexpr int dimSliderScale = 1000;

    explicit ToolOptionsRow(AnnotatorView& view, QWidget* parent = nullptr);

    void refresh();

    const QList<ColorSwatchButton*>& swatches() const { return swatches_; }
    const QList<StrokePresetButton*>& presets() const { return presets_; }
    QWidget* pillSection() const { return pillSection_; }
    QCheckBox* pillCheckBox() const { return pillCheckBox_; }
    QWidget* stepSection() const { return stepSection_; }
    CapsuleLabel* nextBadge() const { return nextBadge_; }
    QWidget* dimSection() const { return dimSection_; }
    QSlider* dimSlider() const { return dimSlider_; }
    QLabel* dimPercentage() const { return dimPercentage_; }
    QWidget* bannerSection() const { return bannerSection_; }
    CapsuleLabel* banner() const { return banner_; }
    QWidget* eyedropperSection() const { return eyedropperSection_; }
    ColourDot* eyedropperSwatch() const { return eyedropperSwatch_; }
    QLabel* eyedropperText() const { return eyedropperText_; }
    QWidget* rulerSection() const { return rulerSection_; }
    QWidget* resetCropSection() const { return resetCropSection_; }
    DaylightButton* resetCropButton() const { return resetCrop_; }
    QLabel* sizeText() const { return sizeText_; }

private:
    QWidget* section(QWidget* content);

    AnnotatorView& view_;
    QList<ColorSwatchButton*> swatches_;
    QList<StrokePresetButton*> presets_;
    QWidget* pillSection_ = nullptr;
    QCheckBox* pillCheckBox_ = nullptr;
    QWidget* stepSection_ = nullptr;
    CapsuleLabel* nextBadge_ = nullptr;
    QWidget* dimSection_ = nullptr;
    QSlider* dimSlider_ = nullptr;
    QLabel* dimPercentage_ = nullptr;
    QWidget* bannerSection_ = nullptr;
    CapsuleLabel* banner_ = nullptr;
    QWidget* eyedropperSection_ = nullptr;
    ColourDot* eyedropperSwatch_ = nullptr;
    QLabel* eyedropperText_ = nullptr;
    QWidget* rulerSection_ = nullptr;
    QWidget* resetCropSection_ = nullptr;
    DaylightButton* resetCrop_ = nullptr;
    QLabel* sizeText_ = nullptr;
};

} // namespace vantorell
