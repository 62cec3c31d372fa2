#include "Vantorell/Services/Input/VantorellHotkey.h"

namespace vantorell {

std::optional<VantorellHotkey> hotkeyFromRawValue(std::uint32_t raw) {
    for (const VantorellHotkey hotkey : allCases<VantorellHotkey>()) {
        if (rawValue(hotkey) == raw)
            return hotkey;
    }
    return std::nullopt;
}

Qt::Key keyCode(VantorellHotkey hotkey) {
    switch (hotkey) {
    case VantorellHotkey::captureArea:
        return Qt::Key_6;
    case VantorellHotkey::captureWindow:
        return Qt::Key_7;
    case VantorellHotkey::captureFullScreen:
        return Qt::Key_8;
    case VantorellHotkey::captureOCR:
        return Qt::Key_9;
    case VantorellHotkey::toggleRecord:
        return Qt::Key_0;
    }
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers modifiers(VantorellHotkey) {
    return Qt::ControlModifier | Qt::ShiftModifier;
}

QKeyCombination keyCombination(VantorellHotkey hotkey) {
    return QKeyCombination(modifiers(hotkey), keyCode(hotkey));
}

QString displayShortcut(VantorellHotkey hotkey) {
    return QStringLiteral("Ctrl+Shift+") + QChar(static_cast<char16_t>(keyCode(hotkey)));
}

} // namespace vantorell
