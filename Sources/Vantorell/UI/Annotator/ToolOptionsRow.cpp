#include "Vantorell/UI/Annotator/ToolOptionsRow.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/ToolOptionsControls.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace vantorell {

namespace {

// Names for assistive technology; the row itself shows the colours only.
const char* const swatchNames[] = {"Crimson", "Gold", "Blue", "Emerald", "Charcoal", "White"};

QLabel* title(const QString& text, QWidget* parent) {
    return themedLabel(text, themeFont(11, FontWeight::Semibold), VantTheme::inkSecondary(), parent);
}

QHBoxLayout* optionsRow(QWidget* widget, int spacing) {
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QString pixelSizeText(const QSize& size) {
    return QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height());
}

} // namespace

ToolOptionsRow::ToolOptionsRow(AnnotatorView& view, QWidget* parent) : QWidget(parent), view_(view) {
    AnnotationEditorEngine& engine = view.engine();
    auto* layout = optionsRow(this, 14);
    layout->setContentsMargins(14, 0, 14, 8);

    // Colour group. The swatch cells are wider than their 18-point discs to leave room for the
    // enlarged ring, so the spacing between them is smaller by as much.
    auto* colours = new QWidget(this);
    auto* colourLayout = optionsRow(colours, 2);
    colourLayout->addWidget(title(QStringLiteral("Color"), colours));
    colourLayout->addSpacing(4);
    const QList<ColorRGBA>& palette = ColorRGBA::defaultSwatches();
    for (qsizetype index = 0; index < palette.size(); ++index) {
        const ColorRGBA colour = palette[index];
        const QString name = index < qsizetype(std::size(swatchNames))
                                 ? QString::fromLatin1(swatchNames[index])
                                 : QStringLiteral("Color %1").arg(index + 1);
        auto* swatch = new ColorSwatchButton(colour, name, colours);
        connect(swatch, &QAbstractButton::clicked, this, [this, &engine, colour] {
            engine.setSelectedColor(colour);
            refresh();
        });
        swatches_.append(swatch);
        colourLayout->addWidget(swatch);
    }
    layout->addWidget(colours);
    layout->addWidget(hairlineDivider(Qt::Vertical, this, 16));

    // Stroke group.
    auto* strokes = new QWidget(this);
    auto* strokeLayout = optionsRow(strokes, 5);
    strokeLayout->addWidget(title(QStringLiteral("Stroke"), strokes));
    for (const double width : AnnotatorView::strokePresets) {
        auto* preset = new StrokePresetButton(width, strokes);
        connect(preset, &QAbstractButton::clicked, this, [this, &engine, width] {
            engine.setStrokeWidth(width);
            refresh();
        });
        presets_.append(preset);
        strokeLayout->addWidget(preset);
    }
    layout->addWidget(strokes);

    // Text tool.
    pillCheckBox_ = new QCheckBox(QStringLiteral("Pill Background"));
    pillCheckBox_->setFont(themeFont(11.5, FontWeight::Medium));
    pillCheckBox_->setFocusPolicy(Qt::NoFocus);
    pillCheckBox_->setAccessibleName(pillCheckBox_->text());
    connect(pillCheckBox_, &QCheckBox::clicked, this,
            [&engine](bool checked) { engine.setTextHasPillBackground(checked); });
    pillSection_ = section(pillCheckBox_);
    layout->addWidget(pillSection_);

    // Step badge tool.
    nextBadge_ = new CapsuleLabel(themeFont(11.5, FontWeight::Semibold, FontDesign::Monospaced),
                                  VantTheme::warmGoldDeep());
    stepSection_ = section(nextBadge_);
    layout->addWidget(stepSection_);

    // Spotlight tool.
    auto* dim = new QWidget();
    auto* dimLayout = optionsRow(dim, 6);
    dimLayout->addWidget(title(QStringLiteral("Dim"), dim));
    dimSlider_ = new QSlider(Qt::Horizontal, dim);
    dimSlider_->setRange(int(std::lround(0.3 * dimSliderScale)), int(std::lround(0.82 * dimSliderScale)));
    dimSlider_->setFixedWidth(90);
    dimSlider_->setFocusPolicy(Qt::NoFocus);
    dimSlider_->setAccessibleName(QStringLiteral("Dim"));
    QPalette sliderPalette = dimSlider_->palette();
    sliderPalette.setColor(QPalette::Highlight, VantTheme::warmGold());
    dimSlider_->setPalette(sliderPalette);
    connect(dimSlider_, &QSlider::valueChanged, this,
            [this](int value) { view_.setSpotlightDimOpacity(double(value) / dimSliderScale); });
    dimLayout->addWidget(dimSlider_);
    dimPercentage_ = themedLabel({}, themeFont(10.5, FontWeight::Semibold, FontDesign::Monospaced),
                                 VantTheme::inkSecondary(), dim);
    dimLayout->addWidget(dimPercentage_);
    dimSection_ = section(dim);
    layout->addWidget(dimSection_);

    // Smart auto-redact's result line, whatever the tool.
    banner_ = new CapsuleLabel(themeFont(11, FontWeight::Semibold), VantTheme::inkPrimary());
    banner_->setSymbol(QStringLiteral("checkmark.shield.fill"), VantTheme::successEmerald());
    bannerSection_ = section(banner_);
    layout->addWidget(bannerSection_);

    // Eyedropper tool: the hovered colour, or how to get one.
    auto* eyedropper = new QWidget();
    auto* eyedropperLayout = optionsRow(eyedropper, 6);
    eyedropperSwatch_ = new ColourDot(14, eyedropper);
    eyedropperLayout->addWidget(eyedropperSwatch_);
    eyedropperText_ = themedLabel({}, themeFont(11, FontWeight::Semibold, FontDesign::Monospaced),
                                  VantTheme::inkPrimary(), eyedropper);
    eyedropperLayout->addWidget(eyedropperText_);
    eyedropperSection_ = section(eyedropper);
    layout->addWidget(eyedropperSection_);

    // Ruler tool.
    rulerSection_ = section(
        themedLabel(QStringLiteral("Drag between two points to measure exact W × H pixels & distance"),
                    themeFont(11, FontWeight::Medium), VantTheme::inkSecondary(), nullptr));
    layout->addWidget(rulerSection_);

    // Reset Crop, whatever the tool. The pending rectangle goes too: it was drawn on the crop
    // that is being removed.
    resetCrop_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Reset Crop"));
    connect(resetCrop_, &QAbstractButton::clicked, this, [this, &engine] {
        engine.setCropRect(std::nullopt);
        view_.cancelPendingCrop();
    });
    resetCropSection_ = section(resetCrop_);
    layout->addWidget(resetCropSection_);

    layout->addStretch(1);
    sizeText_ = themedLabel({}, themeFont(11, FontWeight::Medium, FontDesign::Monospaced),
                            VantTheme::inkSecondary(), this);
    layout->addWidget(sizeText_);

    connect(&engine, &AnnotationEditorEngine::selectedToolChanged, this, &ToolOptionsRow::refresh);
    connect(&engine, &AnnotationEditorEngine::selectedColorChanged, this, &ToolOptionsRow::refresh);
    connect(&engine, &AnnotationEditorEngine::strokeWidthChanged, this, &ToolOptionsRow::refresh);
    connect(&engine, &AnnotationEditorEngine::textHasPillBackgroundChanged, this, &ToolOptionsRow::refresh);
    connect(&engine, &AnnotationEditorEngine::currentChanged, this, &ToolOptionsRow::refresh);
    connect(&view, &AnnotatorView::stateChanged, this, &ToolOptionsRow::refresh);
    connect(&view, &AnnotatorView::renderedImageChanged, this, &ToolOptionsRow::refresh);
    refresh();
}

QWidget* ToolOptionsRow::section(QWidget* content) {
    auto* result = new QWidget(this);
    auto* layout = optionsRow(result, 14);
    layout->addWidget(hairlineDivider(Qt::Vertical, result, 16));
    content->setParent(result);
    layout->addWidget(content);
    result->hide();
    return result;
}

void ToolOptionsRow::refresh() {
    const AnnotationEditorEngine& engine = view_.engine();
    const AnnotatorViewState& state = view_.state();
    const AnnotationTool tool = engine.selectedTool();

    for (ColorSwatchButton* swatch : std::as_const(swatches_))
        swatch->setChecked(swatch->colour() == engine.selectedColor());
    for (StrokePresetButton* preset : std::as_const(presets_))
        preset->setChecked(preset->strokeWidth() == engine.strokeWidth());

    pillCheckBox_->setChecked(engine.textHasPillBackground());
    nextBadge_->setText(QStringLiteral("Next Badge: #%1").arg(engine.nextStepNumber()));

    const int sliderValue = int(std::lround(state.spotlightDimOpacity * dimSliderScale));
    if (dimSlider_->value() != sliderValue) {
        const QSignalBlocker blocker(dimSlider_);
        dimSlider_->setValue(sliderValue);
    }
    dimPercentage_->setText(QStringLiteral("%1%").arg(std::llround(state.spotlightDimOpacity * 100)));

    if (state.autoRedactBanner)
        banner_->setText(*state.autoRedactBanner);

    if (state.hoverLoupeSample) {
        const SampledPixelColor& colour = state.hoverLoupeSample->centerColor;
        eyedropperSwatch_->setColour(colour.rgba.qColor().value_or(Qt::transparent));
        eyedropperText_->setText(colour.hex + QStringLiteral("  •  ") + colour.rgbString() +
                                 QStringLiteral("  •  Click to copy"));
    } else {
        eyedropperText_->setText(
            QStringLiteral("Hover any pixel for Magnifier Loupe  •  Click to copy #HEX"));
    }
    eyedropperSwatch_->setVisible(state.hoverLoupeSample.has_value());
    QPalette textPalette = eyedropperText_->palette();
    textPalette.setColor(QPalette::WindowText,
                         state.hoverLoupeSample ? VantTheme::inkPrimary() : VantTheme::inkSecondary());
    eyedropperText_->setPalette(textPalette);
    eyedropperText_->setFont(state.hoverLoupeSample
                                 ? themeFont(11, FontWeight::Semibold, FontDesign::Monospaced)
                                 : themeFont(11, FontWeight::Medium));

    sizeText_->setText(pixelSizeText(view_.displayedImage().size()));

    pillSection_->setVisible(tool == AnnotationTool::text);
    stepSection_->setVisible(tool == AnnotationTool::stepBadge);
    dimSection_->setVisible(tool == AnnotationTool::spotlight);
    bannerSection_->setVisible(state.autoRedactBanner.has_value());
    eyedropperSection_->setVisible(tool == AnnotationTool::eyedropper);
    rulerSection_->setVisible(tool == AnnotationTool::ruler);
    resetCropSection_->setVisible(engine.cropRect().has_value());
}

} // namespace vantorell
