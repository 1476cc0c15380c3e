/*
 * Turns hot keys into passive X key grabs, and key presses back into ids. Plan resolves a
 * virtual-key code to a keycode and to modifier and lock masks through the display view. Register
 * grabs the keycode once for each subset of the lock masks and checks the errors after all of
 * them, and Release ungrabs the same subsets. Each grab records the view's connection generation,
 * so grabs from an earlier connection are neither released nor matched.
 */
#include "platform/x11/global_hot_keys.h"

#include <charconv>

#include "platform/x11/keysym_table.h"

namespace vnt {
namespace {

constexpr unsigned kShift = 0x01;
constexpr unsigned kLock = 0x02;
constexpr unsigned kControl = 0x04;
constexpr unsigned kMod1 = 0x08;
constexpr unsigned kMod4 = 0x40;
constexpr unsigned kModifierBits = 0xFF;  // the rest of a state mask is pointer buttons

constexpr uint32_t kAltL = 0xffe9;
constexpr uint32_t kSuperL = 0xffeb;
constexpr uint32_t kNumLock = 0xff7f;
constexpr uint32_t kScrollLock = 0xff14;

// The lowest bit of mask, or fallback when mask is 0.
unsigned LowestBitOr(unsigned mask, unsigned fallback) {
  // ~mask + 1 is the two's-complement negation, so the AND keeps only the lowest set bit: 0x48
  // gives 0x08.
  return mask != 0 ? mask & (~mask + 1) : fallback;
}

// Every subset of mask, 0 first, in increasing order.
std::vector<unsigned> Subsets(unsigned mask) {
  std::vector<unsigned> subsets;
  unsigned subset = 0;
  do {
    subsets.push_back(subset);
    // This step gives the next larger subset and wraps to 0 after mask itself: mask 0x12 yields 0,
    // 0x02, 0x10, 0x12, and mask 0 yields only 0.
    subset = (subset - mask) & mask;
  } while (subset != 0);
  return subsets;
}

}  // namespace

std::optional<HotKey> ParseHotKey(std::string_view text) {
  // Positions count from 1; a position past the end reads as '\0'.
  auto at = [&](size_t position) { return position <= text.size() ? text[position - 1] : '\0'; };
  if (at(1) == '0' && at(3) == '0' && at(5) == '0' && at(7) == '0' && at(9) == '0') {
    return std::nullopt;
  }
  HotKey key;
  key.ctrl = at(1) == '1';
  key.alt = at(3) == '1';
  key.shift = at(5) == '1';
  key.super = at(7) == '1';
  if (text.size() >= 9) {
    // Position 9 onward, e.g. "82" in "1|1|0|0|82"; trailing non-digits are ignored, so "82x" also
    // gives 82.
    const std::string_view code = text.substr(8);
    int vk = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), vk);
    if (error == std::errc() && end != code.data()) key.vk = vk;
  }
  return key;
}

std::string_view HotKeyStatusText(HotKeyStatus status) {
  switch (status) {
    case HotKeyStatus::kOk:
      return "The hot key is set.";
    case HotKeyStatus::kNoDisplay:
      return "No X display is available.";
    case HotKeyStatus::kNoKey:
      return "The keyboard has no key for this hot key.";
    case HotKeyStatus::kTaken:
      return "The key combination is already in use by another program.";
    case HotKeyStatus::kFailed:
      return "The X server refused the key combination.";
    case HotKeyStatus::kNotRegistered:
      return "The hot key is not registered.";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

GlobalHotKeys::GlobalHotKeys(XDisplayService& display) : view_(display) {}

GlobalHotKeys::~GlobalHotKeys() {
  for (const auto& [id, grab] : keys_) Release(grab);
  // One sync after all ungrabs, skipped when no key was registered.
  if (!keys_.empty()) view_.Sync();
}

int GlobalHotKeys::EventFd() const {
  return view_.Service().EventFd();
}

std::optional<GlobalHotKeys::Grab> GlobalHotKeys::Plan(const HotKey& key) {
  Grab grab;
  // Candidate keysyms are tried in order, and the first with a keycode on this keyboard is used.
  for (uint32_t keysym : KeysymsForVirtualKey(key.vk)) {
    grab.keycode = view_.KeysymToKeycode(keysym);
    if (grab.keycode != 0) break;
  }
  if (grab.keycode == 0) return std::nullopt;
  if (key.ctrl) grab.modifiers |= kControl;
  if (key.shift) grab.modifiers |= kShift;
  // The lowest bit of the modifier that Alt_L is mapped to; Mod1 when it is not mapped.
  if (key.alt) grab.modifiers |= LowestBitOr(view_.ModifierMaskOf(kAltL), kMod1);
  if (key.super) grab.modifiers |= LowestBitOr(view_.ModifierMaskOf(kSuperL), kMod4);
  const unsigned locks = kLock | view_.ModifierMaskOf(kNumLock) | view_.ModifierMaskOf(kScrollLock);
  // Lock bits that coincide with a hot-key modifier are dropped. With Lock 0x02 and NumLock on
  // 0x10, locks becomes 0x12 and Register makes four grabs.
  grab.locks = locks & kModifierBits & ~grab.modifiers;
  grab.generation = view_.Generation();
  return grab;
}

void GlobalHotKeys::Release(const Grab& grab) {
  // Grabs made on a connection that is gone went with it.
  if (grab.generation != view_.Generation()) return;
  for (unsigned locks : Subsets(grab.locks)) view_.UngrabKey(grab.keycode, grab.modifiers | locks);
}

HotKeyStatus GlobalHotKeys::Register(int id, const HotKey& key) {
  if (keys_.contains(id)) Unregister(id);
  if (!view_.Connect()) return HotKeyStatus::kNoDisplay;
  const std::optional<Grab> grab = Plan(key);
  if (!grab) return HotKeyStatus::kNoKey;
  // Only our own keys on the same connection are compared; other clients show up as grab errors.
  for (const auto& [other_id, other] : keys_) {
    // Grabbing it again would take it over without an error, and releasing either would
    // end both.
    if (other.generation == grab->generation && other.keycode == grab->keycode &&
        other.modifiers == grab->modifiers) {
      return HotKeyStatus::kTaken;
    }
  }
  for (unsigned locks : Subsets(grab->locks)) {
    view_.GrabKey(grab->keycode, grab->modifiers | locks);
  }
  // Errors are read once, after the loop, for all the grabs together.
  const int error = view_.SyncGrabErrors();
  const bool alive = view_.Alive();
  if (error != 0 || !alive) {
    // Some combinations may have been granted: none of them may stay.
    Release(*grab);
    view_.Sync();
    if (!alive) return HotKeyStatus::kNoDisplay;
    return error == kXBadAccess ? HotKeyStatus::kTaken : HotKeyStatus::kFailed;
  }
  // The grab is kept only on success, so a failed Register leaves no id.
  keys_[id] = *grab;
  return HotKeyStatus::kOk;
}

HotKeyStatus GlobalHotKeys::Unregister(int id) {
  auto it = keys_.find(id);
  if (it == keys_.end()) return HotKeyStatus::kNotRegistered;
  Release(it->second);
  view_.Sync();
  keys_.erase(it);
  return HotKeyStatus::kOk;
}

std::vector<int> GlobalHotKeys::Dispatch() {
  std::vector<int> fired;
  while (view_.PendingEvents() > 0) {
    const std::optional<XKeyPress> press = view_.NextEvent();
    // Events that are not key presses come back empty and are skipped.
    if (!press) continue;
    for (const auto& [id, grab] : keys_) {
      // Lock bits are masked out of the state before the exact comparison: a Ctrl grab (0x04) with
      // locks 0x12 matches state 0x16, because 0x16 & ~0x12 is 0x04. The first match in id order
      // wins.
      if (grab.generation == view_.Generation() && grab.keycode == press->keycode &&
          (press->state & kModifierBits & ~grab.locks) == grab.modifiers) {
        fired.push_back(id);
        break;
      }
    }
  }
  return fired;
}

}  // namespace vnt
