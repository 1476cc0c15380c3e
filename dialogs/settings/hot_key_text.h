#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// A hot key as the keystroke setup dialog's key controls hold it. `win` is the fourth field
// of the hot-key string: the Windows (Super) key, which the registration grabs as well.
struct HotKeyCombo {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  int vk = 0;  // virtual-key code, 0 for an empty control
  bool empty() const { return vk == 0; }
  bool operator==(const HotKeyCombo&) const = default;
};

// The hot-key string "Ctrl|Alt|Shift|Win|code" read into a control's value: split at "|",
// each piece a decimal number (a missing piece 0), a flag set when its piece is 1, the key
// code's low 8 bits. false (and an empty combo) when the string has fewer than four pieces.
bool HotKeyFromString(std::string_view text, HotKeyCombo& combo);

// A control's value as a hot-key string; an empty control gives "0|0|0|0|0".
std::string HotKeyToString(const HotKeyCombo& combo);

// The readable form of a stored hot-key string, e.g. "Ctrl + Alt + R": the modifiers whose
// flag character (positions 1, 3, 5, 7) is "1", then the key from position 9: a printable
// character for 32..95, "F<n>" for the function keys 112..123, "ASCII( <n>)" otherwise.
std::string DescribeHotKey(std::string_view text);

// The status lines that tell which manual read and clear hot keys are set: a blank line,
// then one line for each key.
std::vector<std::string> HotKeyStatusLines(std::string_view read_key, std::string_view erase_key);

}  // namespace vnt
