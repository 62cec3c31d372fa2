#pragma once

#include "VantorellCore/Models/BeautifierConfig.h"

#include <QScrollArea>

#include <array>
#include <functional>

class QLabel;

namespace vantorell {

class AnnotatorView;
class BeautifierSlider;
class DaylightButton;
class PresetCard;
class ToggleSwitch;

// The panel at the right of the annotator where the screenshot is put on a backdrop: the on/off
// switch, the five preset cards, Padding, Corner Radius and Soft Drop Shadow, and "Disable
// Beautifier" while the backdrop is on. It keeps nothing of its own: every control shows the
// document's backdrop and writes each change as one edit of the engine, so it is undone with the
// other edits.
//
// A held slider is the exception that keeps the history usable: while the handle is down the
// window shows a live backdrop, and the release makes the one edit (none when nothing changed).
class BeautifierSidebar : public QScrollArea {
    Q_OBJECT
public:
    BeautifierSidebar(AnnotatorView& view, QWidget* parent = nullptr);

    ToggleSwitch* enableSwitch() const { return switch_; }
    PresetCard* presetCard(BeautifierPreset preset) const;
    BeautifierSlider* paddingSlider() const { return sliders_[0].slider; }
    BeautifierSlider* cornerRadiusSlider() const { return sliders_[1].slider; }
    BeautifierSlider* shadowSlider() const { return sliders_[2].slider; }
    DaylightButton* disableButton() const { return disableButton_; }

private:
    using Write = std::function<BeautifierConfig(BeautifierConfig, double)>;
    struct SliderBinding {
        BeautifierSlider* slider = nullptr;
        double BeautifierConfig::*field = nullptr;
    };

    BeautifierSlider* addSlider(std::size_t index, const QString& title, double maximum,
                                double BeautifierConfig::*field, Write write);
    void setBackdropEnabled(bool enabled);
    void sync();

    AnnotatorView& view_;
    ToggleSwitch* switch_;
    std::array<PresetCard*, 5> cards_{};
    std::array<SliderBinding, 3> sliders_{};
    DaylightButton* disableButton_;
    QWidget* content_;
};

} // namespace vantorell
