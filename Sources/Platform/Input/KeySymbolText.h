#pragma once

#include <QString>

#include <cstdint>

namespace vantorell::platform {

// The character an X keysym types: Latin-1 keysyms and Unicode keysyms stand for their code
// point, the keypad's digits and operators for theirs. Empty for keysyms that type nothing
// (modifiers, function and editing keys) and for the legacy non-Latin tables, which keyboard
// layouts no longer send.
QString keysymText(std::uint32_t keysym);

} // namespace vantorell::platform
