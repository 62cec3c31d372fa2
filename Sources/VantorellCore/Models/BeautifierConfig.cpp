#include "VantorellCore/Models/BeautifierConfig.h"

namespace vantorell {

namespace {

double atLeastZero(double value) {
    return value < 0 ? 0 : value;
}

} // namespace

BeautifierConfig::BeautifierConfig(bool enabled, BeautifierPreset chosenPreset, double paddingValue,
                                   double cornerRadiusValue, double shadowRadiusValue,
                                   double shadowOpacityValue)
    : isEnabled(enabled), preset(chosenPreset), padding(atLeastZero(paddingValue)),
      cornerRadius(atLeastZero(cornerRadiusValue)), shadowRadius(atLeastZero(shadowRadiusValue)),
      shadowOpacity(shadowOpacityValue > 1 ? 1 : atLeastZero(shadowOpacityValue)) {}

} // namespace vantorell
