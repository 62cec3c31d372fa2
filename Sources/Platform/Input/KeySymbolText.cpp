#include "Platform/Input/KeySymbolText.h"

namespace vantorell::platform {

namespace {

constexpr std::uint32_t unicodeKeysymBase = 0x01000000;
constexpr std::uint32_t keypadMultiply = 0xffaa; // XK_KP_Multiply .. XK_KP_9 follow ASCII "*" .. "9"
constexpr std::uint32_t keypadNine = 0xffb9;
constexpr std::uint32_t keypadOffset = 0xff80;

QString fromCodePoint(char32_t codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0) || codePoint > 0x10ffff ||
        (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return {};
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

QString keysymText(std::uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return fromCodePoint(char32_t(keysym));
    if (keysym >= keypadMultiply && keysym <= keypadNine)
        return fromCodePoint(char32_t(keysym - keypadOffset));
    if (keysym > unicodeKeysymBase && keysym <= unicodeKeysymBase + 0x10ffff)
        return fromCodePoint(char32_t(keysym - unicodeKeysymBase));
    return {};
}

} // namespace vantorell::platform
