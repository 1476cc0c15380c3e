#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x_api.h"

namespace vnt {

// X modifier mask bits.
inline constexpr uint8_t kShiftMask = 0x01;
inline constexpr uint8_t kLockMask = 0x02;
inline constexpr uint8_t kControlMask = 0x04;
inline constexpr uint8_t kMod1Mask = 0x08;  // Alt
inline constexpr uint8_t kMod4Mask = 0x40;  // Super

// A key and the modifiers to hold while pressing it.
struct KeyStroke {
  uint8_t keycode = 0;
  uint8_t modifiers = 0;
  bool operator==(const KeyStroke&) const = default;
};

// The current keyboard layout as a lookup table: which key types a keysym with the fewest
// modifiers in the group the keyboard is in, and which Windows virtual-key code stands for
// each key. Built from one reading of the keyboard map.
class KeyboardLayout {
 public:
  KeyboardLayout() = default;
  explicit KeyboardLayout(const XKeyboardMap& map);

  // The stroke with the fewest modifiers (then the lowest level, then the lowest keycode)
  // that types keysym, using only modifiers inside allowed that have a key to press.
  std::optional<KeyStroke> Find(uint32_t keysym, uint8_t allowed = 0xFF) const;
  // A key that sets a modifier bit (0 Shift ... 7 Mod5), 0 when there is none.
  uint8_t ModifierKey(int bit) const;
  // Keys that carry a keysym in their current group, at any level.
  std::vector<uint8_t> KeycodesWithSymbol(uint32_t keysym) const;
  const std::vector<uint8_t>& UnusedKeycodes() const { return unused_; }

  // Virtual keys. KeycodeOf(VirtualKeyOf(k)) == k whenever VirtualKeyOf(k) is not 0.
  int VirtualKeyOf(uint8_t keycode) const { return keycode_vk_[keycode]; }
  uint8_t KeycodeOf(int vk) const { return vk > 0 && vk < 256 ? vk_keycode_[vk] : 0; }

 private:
  void AssignVirtualKeys();

  std::vector<XKeySlot> slots_;  // only the slots of each key's current group
  std::array<uint8_t, 8> modifier_key_{};
  std::vector<uint8_t> unused_;
  std::array<int, 256> keycode_vk_{};
  std::array<uint8_t, 256> vk_keycode_{};
};

}  // namespace vnt
