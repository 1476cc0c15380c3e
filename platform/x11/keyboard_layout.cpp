#include "platform/x11/keyboard_layout.h"

#include <algorithm>
#include <bit>

#include "platform/x11/keysym_table.h"

namespace vnt {
namespace {

// The group a key uses when the keyboard is in group `group`.
uint8_t EffectiveGroup(const XKeyGroups& groups, uint8_t group) {
  if (groups.count == 0 || group < groups.count) return group;
  switch (groups.overflow) {
    case XGroupOverflow::kClamp:
      return static_cast<uint8_t>(groups.count - 1);
    case XGroupOverflow::kRedirect:
      return groups.redirect_to < groups.count ? groups.redirect_to : 0;
    case XGroupOverflow::kWrap:
    default:
      return static_cast<uint8_t>(group % groups.count);
  }
}

bool Better(const XKeySlot& a, const XKeySlot& b) {
  const int bits_a = std::popcount(a.modifiers);
  const int bits_b = std::popcount(b.modifiers);
  if (bits_a != bits_b) return bits_a < bits_b;
  if (a.level != b.level) return a.level < b.level;
  return a.keycode < b.keycode;
}

// Virtual-key codes that Windows leaves unassigned, given to keys that have no code of
// their own on this layout.
constexpr uint8_t kSpareVirtualKeys[] = {
    0x07, 0x0E, 0x0F, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x88, 0x89, 0x8A, 0x8B, 0x8C,
    0x8D, 0x8E, 0x8F, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xB8, 0xB9, 0xC1,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE0, 0xE8};

}  // namespace

KeyboardLayout::KeyboardLayout(const XKeyboardMap& map) {
  for (const XKeySlot& slot : map.slots) {
    if (slot.group == EffectiveGroup(map.groups[slot.keycode], map.current_group)) {
      slots_.push_back(slot);
    }
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (!map.modifier_keys[bit].empty()) modifier_key_[bit] = map.modifier_keys[bit].front();
  }
  unused_ = map.unused_keycodes;
  AssignVirtualKeys();
}

std::optional<KeyStroke> KeyboardLayout::Find(uint32_t keysym, uint8_t allowed) const {
  const XKeySlot* best = nullptr;
  for (const XKeySlot& slot : slots_) {
    if (slot.keysym != keysym || (slot.modifiers & ~allowed) != 0) continue;
    bool pressable = true;
    for (int bit = 0; bit < 8; ++bit) {
      if ((slot.modifiers >> bit) & 1) pressable = pressable && modifier_key_[bit] != 0;
    }
    if (!pressable) continue;
    if (best == nullptr || Better(slot, *best)) best = &slot;
  }
  if (best == nullptr) return std::nullopt;
  return KeyStroke{best->keycode, best->modifiers};
}

uint8_t KeyboardLayout::ModifierKey(int bit) const {
  return bit >= 0 && bit < 8 ? modifier_key_[bit] : 0;
}

std::vector<uint8_t> KeyboardLayout::KeycodesWithSymbol(uint32_t keysym) const {
  std::vector<uint8_t> keys;
  for (const XKeySlot& slot : slots_) {
    if (slot.keysym == keysym && std::find(keys.begin(), keys.end(), slot.keycode) == keys.end()) {
      keys.push_back(slot.keycode);
    }
  }
  return keys;
}

void KeyboardLayout::AssignVirtualKeys() {
  auto bind = [this](int vk, uint8_t keycode) {
    if (vk_keycode_[vk] == 0) vk_keycode_[vk] = keycode;
    if (keycode_vk_[keycode] == 0 && vk_keycode_[vk] == keycode) keycode_vk_[keycode] = vk;
  };
  // First the keys whose unshifted symbol names the virtual key (the comma key is the
  // comma's key), then the keys that carry it on another level.
  for (const bool unshifted_only : {true, false}) {
    for (int vk = 1; vk < 256; ++vk) {
      for (uint32_t keysym : KeysymsForVirtualKey(vk)) {
        const std::optional<KeyStroke> stroke = Find(keysym);
        if (!stroke || (unshifted_only && stroke->modifiers != 0)) continue;
        bind(vk, stroke->keycode);
        break;
      }
    }
  }
  // Every other key that types something gets a code Windows leaves unassigned.
  size_t next_spare = 0;
  for (const XKeySlot& slot : slots_) {
    if (keycode_vk_[slot.keycode] != 0) continue;
    while (next_spare < std::size(kSpareVirtualKeys) &&
           vk_keycode_[kSpareVirtualKeys[next_spare]] != 0) {
      ++next_spare;
    }
    if (next_spare == std::size(kSpareVirtualKeys)) break;
    bind(kSpareVirtualKeys[next_spare], slot.keycode);
  }
}

}  // namespace vnt
