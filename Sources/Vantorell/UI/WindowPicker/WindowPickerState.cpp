#include "Vantorell/UI/WindowPicker/WindowPickerState.h"

namespace vantorell {

void WindowPickerState::setHoveredWindow(std::optional<PickableWindow> window) {
    hoveredWindow_ = std::move(window);
    emit hoveredWindowChanged();
}

} // namespace vantorell
