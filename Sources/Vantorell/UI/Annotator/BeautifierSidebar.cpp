#include "Vantorell/UI/Annotator/BeautifierSidebar.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/BeautifierSlider.h"
#include "Vantorell/UI/Annotator/PresetCard.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/ToggleSwitch.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantorell {

namespace {

constexpr double shadowOpacity = 0.24;

} // namespace

BeautifierSidebar::BeautifierSidebar(AnnotatorView& view, QWidget* parent)
    : QScrollArea(parent), view_(view), switch_(new ToggleSwitch()),
      disableButton_(
          new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Disable Beautifier"))),
      content_(new QWidget()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll Background Beautifier"));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll Background Beautifier Sideways"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, VantTheme::alabasterSurface());
    setPalette(palette);
    setAutoFillBackground(true);
    content_->setAutoFillBackground(true);
    content_->setPalette(palette);

    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->addWidget(themedLabel(QStringLiteral("Background Beautifier"), themeFont(13, FontWeight::Bold),
                                  VantTheme::inkPrimary(), content_));
    header->addStretch(1);
    switch_->setParent(content_);
    switch_->setAccessibleName(QStringLiteral("Background Beautifier"));
    connect(switch_, &ToggleSwitch::clicked, this, [this](bool on) { setBackdropEnabled(on); });
    header->addWidget(switch_);
    stack->addLayout(header);

    stack->addWidget(themedLabel(QStringLiteral("1-Click Presets"), themeFont(11.5, FontWeight::Semibold),
                                 VantTheme::inkSecondary(), content_));

    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const BeautifierPreset preset = EnumCases<BeautifierPreset>::all[index];
        auto* card = new PresetCard(preset, content_);
        connect(card, &PresetCard::clicked, this,
                [this, preset] { view_.engine().applyBeautifierPreset(preset); });
        grid->addWidget(card, int(index / 2), int(index % 2));
        cards_[index] = card;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
    stack->addWidget(hairlineDivider(Qt::Horizontal, content_));

    stack->addWidget(addSlider(0, QStringLiteral("Padding"), 140, &BeautifierConfig::padding,
                               [](BeautifierConfig config, double value) {
                                   config.padding = value;
                                   return config;
                               }));
    stack->addWidget(addSlider(1, QStringLiteral("Corner Radius"), 36, &BeautifierConfig::cornerRadius,
                               [](BeautifierConfig config, double value) {
                                   config.cornerRadius = value;
                                   return config;
                               }));
    stack->addWidget(addSlider(2, QStringLiteral("Soft Drop Shadow"), 54, &BeautifierConfig::shadowRadius,
                               [](BeautifierConfig config, double value) {
                                   config.shadowRadius = value;
                                   config.shadowOpacity = value > 0 ? shadowOpacity : 0;
                                   return config;
                               }));

    disableButton_->setParent(content_);
    connect(disableButton_, &DaylightButton::clicked, this, [this] { setBackdropEnabled(false); });
    stack->addWidget(disableButton_, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    setWidget(content_);

    connect(&view_.engine(), &AnnotationEditorEngine::currentChanged, this, &BeautifierSidebar::sync);
    connect(&view_, &AnnotatorView::liveBeautifierChanged, this, &BeautifierSidebar::sync);
    sync();
}

BeautifierSlider* BeautifierSidebar::addSlider(std::size_t index, const QString& title, double maximum,
                                               double BeautifierConfig::*field, Write write) {
    auto* slider = new BeautifierSlider(title, 0, maximum, QStringLiteral("px"), content_);
    // Every slider also turns the backdrop on, in the same edit.
    const Write enabling = [write = std::move(write)](BeautifierConfig config, double value) {
        config.isEnabled = true;
        return write(config, value);
    };
    connect(slider, &BeautifierSlider::valueDragged, this, [this, enabling](double value) {
        view_.setLiveBeautifier(enabling(view_.engine().beautifier(), value));
    });
    connect(slider, &BeautifierSlider::dragAbandoned, this,
            [this] { view_.setLiveBeautifier(std::nullopt); });
    connect(slider, &BeautifierSlider::valueCommitted, this, [this, enabling](double value) {
        view_.setLiveBeautifier(std::nullopt);
        view_.engine().updateBeautifier(enabling(view_.engine().beautifier(), value));
    });
    sliders_[index] = SliderBinding{slider, field};
    return slider;
}

PresetCard* BeautifierSidebar::presetCard(BeautifierPreset preset) const {
    for (PresetCard* card : cards_)
        if (card->preset() == preset)
            return card;
    return nullptr;
}

void BeautifierSidebar::setBackdropEnabled(bool enabled) {
    BeautifierConfig config = view_.engine().beautifier();
    config.isEnabled = enabled;
    view_.engine().updateBeautifier(config);
}

void BeautifierSidebar::sync() {
    const BeautifierConfig& config = view_.effectiveBeautifier();
    {
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(config.isEnabled);
    }
    for (PresetCard* card : cards_)
        card->setSelected(config.isEnabled && config.preset == card->preset());
    for (const SliderBinding& binding : sliders_)
        binding.slider->setValue(config.*binding.field);
    disableButton_->setVisible(config.isEnabled);
}

} // namespace vantorell
