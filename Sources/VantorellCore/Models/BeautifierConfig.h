#pragma once

#include "VantorellCore/Models/BeautifierPreset.h"

namespace vantorell {

// Backdrop settings of a document. A default-made value is `disabled()`.
struct BeautifierConfig {
    bool isEnabled = false;
    BeautifierPreset preset = BeautifierPreset::warmAlabaster;
    double padding = 48;
    double cornerRadius = 14;
    double shadowRadius = 28;
    double shadowOpacity = 0.24;

    constexpr BeautifierConfig() = default;
    // Raises padding and both radii to at least 0 and keeps the opacity in 0...1; the fields
    // themselves store whatever is assigned.
    BeautifierConfig(bool enabled, BeautifierPreset preset, double padding, double cornerRadius,
                     double shadowRadius, double shadowOpacity);

    // The backdrop of every new document.
    static constexpr BeautifierConfig disabled() { return BeautifierConfig(); }

    friend bool operator==(const BeautifierConfig&, const BeautifierConfig&) = default;
};

} // namespace vantorell
