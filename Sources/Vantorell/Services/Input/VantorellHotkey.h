#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QKeyCombination>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vantorell {

// The five system-wide shortcuts, all Ctrl+Shift with a digit key.
enum class VantorellHotkey : std::uint32_t {
    captureArea = 1,
    captureWindow = 2,
    captureFullScreen = 3,
    captureOCR = 4,
    toggleRecord = 5,
};

template <> struct EnumCases<VantorellHotkey> {
    static constexpr std::array all{VantorellHotkey::captureArea, VantorellHotkey::captureWindow,
                                    VantorellHotkey::captureFullScreen, VantorellHotkey::captureOCR,
                                    VantorellHotkey::toggleRecord};
};

constexpr std::uint32_t rawValue(VantorellHotkey hotkey) {
    return static_cast<std::uint32_t>(hotkey);
}

// The hotkey of raw value 1 to 5; none for any other value.
std::optional<VantorellHotkey> hotkeyFromRawValue(std::uint32_t raw);

// The key: 6, 7, 8, 9 or 0 in the order of the cases.
Qt::Key keyCode(VantorellHotkey hotkey);
// Ctrl+Shift for every hotkey.
Qt::KeyboardModifiers modifiers(VantorellHotkey hotkey);
QKeyCombination keyCombination(VantorellHotkey hotkey);
// The shortcut as menus and tooltips show it, such as "Ctrl+Shift+6".
QString displayShortcut(VantorellHotkey hotkey);

} // namespace vantorell
