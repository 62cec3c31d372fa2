#pragma once

#include <cstdint>

namespace vantorell::testing::keysyms {

// X keysyms the tests press, as <X11/keysymdef.h> numbers them.
inline constexpr std::uint32_t escapeKeysym = 0xff1b;
inline constexpr std::uint32_t letterA = 0x61;
inline constexpr std::uint32_t letterC = 0x63;
inline constexpr std::uint32_t returnKey = 0xff0d;
inline constexpr std::uint32_t spaceKey = 0x20;
inline constexpr std::uint32_t tabKey = 0xff09;
inline constexpr std::uint32_t shiftL = 0xffe1;
inline constexpr std::uint32_t controlL = 0xffe3;
inline constexpr std::uint32_t capsLock = 0xffe5;
inline constexpr std::uint32_t f1Key = 0xffbe;

} // namespace vantorell::testing::keysyms
