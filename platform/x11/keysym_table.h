#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// Windows virtual-key codes and 8-bit characters as X keysyms.

// The keysyms a virtual key stands for, the preferred one first (VK_SHIFT: Shift_L,
// Shift_R). Covers the named keys, letters and digits, the numeric keypad, function keys
// F1-F24, the browser and media keys and the OEM punctuation keys (by their US meaning).
// Empty for codes without a key.
std::vector<uint32_t> KeysymsForVirtualKey(int vk);

// The keysyms that type an 8-bit character of the Windows-1252 code page, the preferred
// one first: Latin-1 characters as themselves, the others by their legacy keysym when
// there is one and by their Unicode keysym. Backspace, Tab, line feed, carriage return
// and Escape are the keys of those names; other control characters are their Unicode
// keysyms.
std::vector<uint32_t> KeysymsForCharacter(unsigned char c);

// The Unicode code point of a Windows-1252 character.
uint32_t Cp1252ToUnicode(unsigned char c);

// Windows-1252 text as UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace vnt
