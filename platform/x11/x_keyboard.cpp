#include "platform/x11/x_keyboard.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

#include "platform/x11/keysym_table.h"

namespace vnt {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kFirstVirtualKey = 1;
constexpr int kLastVirtualKey = 255;
constexpr int kKeyUpFlag = 2;
constexpr int kMinKeycode = 8;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;

}  // namespace

XKeyboard::XKeyboard(XApi& api) : api_(api) {
  Refresh();
}

XKeyboard::~XKeyboard() {
  ReleaseHeldKeys();
  RestoreMappedKeycodes();
}

void XKeyboard::Refresh() {
  api_.TakeMapChanges();
  layout_ = KeyboardLayout(api_.ReadKeyboardMap());
  // A new keymap may have taken over keycodes mapped earlier.
  for (auto it = mapped_.begin(); it != mapped_.end();) {
    const std::vector<uint8_t> keys = layout_.KeycodesWithSymbol(it->first);
    if (std::find(keys.begin(), keys.end(), it->second) == keys.end()) {
      last_use_.erase(it->second);
      it = mapped_.erase(it);
    } else {
      ++it;
    }
  }
}

void XKeyboard::BeginRun(std::chrono::milliseconds modifier_wait) {
  Lock lock(mutex_);
  Refresh();
  released_for_others_.clear();
  // The hot key that started the read is usually still held.
  const auto deadline = std::chrono::steady_clock::now() + modifier_wait;
  while ((IsKeyDown(kVkControl) || IsKeyDown(kVkMenu) || IsKeyDown(kVkShift)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void XKeyboard::ReleaseHeldKeys() {
  Lock lock(mutex_);
  for (int keycode = 0; keycode < 256; ++keycode) {
    if (down_[keycode]) Fake(static_cast<uint8_t>(keycode), false);
  }
}

void XKeyboard::EndRun() {
  Lock lock(mutex_);
  RestoreMappedKeycodes();
}

void XKeyboard::RestoreMappedKeycodes() {
  if (mapped_.empty()) return;
  // Clients translate a key event with the map they hold when they read it, so the
  // mapping stays until they have had time to read the last event that used it.
  api_.Sync();
  const auto restore_at = last_mapped_use_ + grace_;
  const auto now = std::chrono::steady_clock::now();
  if (restore_at > now) std::this_thread::sleep_for(restore_at - now);
  for (const auto& [keysym, keycode] : mapped_) {
    if (down_[keycode]) Fake(keycode, false);
    api_.SetKeycodeSymbol(keycode, 0);
  }
  api_.Sync();
  mapped_.clear();
  last_use_.clear();
}

void XKeyboard::Fake(uint8_t keycode, bool down) {
  api_.FakeKey(keycode, down);
  down_[keycode] = down;
}

void XKeyboard::Stroke(const KeyStroke& stroke) {
  for (int bit = 0; bit < 8; ++bit) {
    if ((stroke.modifiers >> bit) & 1) Fake(layout_.ModifierKey(bit), true);
  }
  Fake(stroke.keycode, true);
  Fake(stroke.keycode, false);
  for (int bit = 7; bit >= 0; --bit) {
    if ((stroke.modifiers >> bit) & 1) Fake(layout_.ModifierKey(bit), false);
  }
}

uint8_t XKeyboard::MappedKeycode(uint32_t keysym) {
  last_mapped_use_ = std::chrono::steady_clock::now();
  if (auto it = mapped_.find(keysym); it != mapped_.end()) {
    last_use_[it->second] = ++uses_;
    return it->second;
  }
  uint8_t keycode = 0;
  for (uint8_t candidate : layout_.UnusedKeycodes()) {
    if (!last_use_.contains(candidate)) {
      keycode = candidate;
      break;
    }
  }
  if (keycode == 0) {
    // Every spare keycode is taken: reuse the one used longest ago, once the clients have
    // had time to read the events that used it.
    uint64_t oldest = UINT64_MAX;
    for (const auto& [candidate, use] : last_use_) {
      if (use < oldest && !down_[candidate]) {
        oldest = use;
        keycode = candidate;
      }
    }
    if (keycode == 0) return 0;
    for (auto it = mapped_.begin(); it != mapped_.end(); ++it) {
      if (it->second == keycode) {
        mapped_.erase(it);
        break;
      }
    }
    api_.Sync();
    std::this_thread::sleep_for(grace_ / 4);
  }
  api_.SetKeycodeSymbol(keycode, keysym);
  ours_[keycode] = true;
  mapped_[keysym] = keycode;
  last_use_[keycode] = ++uses_;
  return keycode;
}

void XKeyboard::KeyEvent(int vk, int scan, int flags) {
  Lock lock(mutex_);
  const bool down = (flags & kKeyUpFlag) == 0;
  uint8_t keycode = 0;
  if (scan > 0 && scan + kMinKeycode <= 255) {
    keycode = static_cast<uint8_t>(scan + kMinKeycode);
  } else if (vk >= kFirstVirtualKey && vk <= kLastVirtualKey) {
    keycode = layout_.KeycodeOf(vk);
    if (keycode == 0) {
      const std::vector<uint32_t> keysyms = KeysymsForVirtualKey(vk);
      if (!keysyms.empty()) keycode = MappedKeycode(keysyms.front());
    }
  }
  if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) {
    std::vector<uint8_t>& released = released_for_others_[vk];
    if (down && !released.empty()) {
      for (uint8_t key : released) Fake(key, true);
      released.clear();
      return;
    }
    if (!down && (keycode == 0 || !down_[keycode])) {
      const std::array<uint8_t, 32> keys = api_.QueryKeymap();
      for (uint32_t keysym : KeysymsForVirtualKey(vk)) {
        for (uint8_t key : layout_.KeycodesWithSymbol(keysym)) {
          if (((keys[key / 8] >> (key % 8)) & 1) &&
              std::find(released.begin(), released.end(), key) == released.end()) {
            released.push_back(key);
          }
        }
      }
      if (!released.empty()) {
        for (uint8_t key : released) Fake(key, false);
        return;
      }
    }
  }
  if (keycode != 0) Fake(keycode, down);
}

int XKeyboard::VkKeyScan(unsigned char c) {
  Lock lock(mutex_);
  for (uint32_t keysym : KeysymsForCharacter(c)) {
    const std::optional<KeyStroke> stroke = layout_.Find(keysym, kShiftMask);
    if (!stroke) continue;
    const int vk = layout_.VirtualKeyOf(stroke->keycode);
    if (vk == 0) continue;
    return ((stroke->modifiers & kShiftMask) ? 0x100 : 0) | vk;
  }
  return -1;
}

int XKeyboard::MapVirtualKey(int vk) {
  Lock lock(mutex_);
  const uint8_t keycode = layout_.KeycodeOf(vk);
  return keycode >= kMinKeycode ? keycode - kMinKeycode : 0;
}

bool XKeyboard::IsKeyDown(int vk) {
  Lock lock(mutex_);
  const std::array<uint8_t, 32> keys = api_.QueryKeymap();
  for (uint32_t keysym : KeysymsForVirtualKey(vk)) {
    for (uint8_t keycode : layout_.KeycodesWithSymbol(keysym)) {
      if ((keys[keycode / 8] >> (keycode % 8)) & 1) return true;
    }
  }
  return false;
}

bool XKeyboard::CapsLockOn() {
  Lock lock(mutex_);
  return (api_.LockedModifiers() & kLockMask) != 0;
}

void XKeyboard::ToggleCapsLock() {
  Lock lock(mutex_);
  // A lock request works whichever key carries Caps Lock, unlike pressing a key.
  const bool on = (api_.LockedModifiers() & kLockMask) != 0;
  api_.LockModifiers(kLockMask, on ? 0 : kLockMask);
}

void XKeyboard::TypeUnlisted(unsigned char c) {
  Lock lock(mutex_);
  const std::vector<uint32_t> keysyms = KeysymsForCharacter(c);
  // Modifiers an application could read as a shortcut are never used.
  constexpr uint8_t kAllowed =
      static_cast<uint8_t>(~(kControlMask | kMod1Mask | kMod4Mask | kLockMask));
  std::optional<KeyStroke> best;
  for (uint32_t keysym : keysyms) {
    const std::optional<KeyStroke> stroke = layout_.Find(keysym, kAllowed);
    if (stroke && (!best || std::popcount(stroke->modifiers) < std::popcount(best->modifiers))) {
      best = stroke;
    }
  }
  if (best) {
    Stroke(*best);
    return;
  }
  if (keysyms.empty()) return;
  const uint8_t keycode = MappedKeycode(keysyms.front());
  if (keycode == 0) return;
  Fake(keycode, true);
  Fake(keycode, false);
}

void XKeyboard::HandleMapChanges() {
  Lock lock(mutex_);
  bool refresh = false;
  for (const XMapChange& change : api_.TakeMapChanges()) {
    if (change.whole_keyboard) {
      refresh = true;
      continue;
    }
    for (int keycode = change.first; keycode < change.first + change.count && keycode < 256;
         ++keycode) {
      if (!ours_[keycode]) refresh = true;
    }
  }
  if (refresh) Refresh();
}

void XKeyboard::ForgetConnection() {
  Lock lock(mutex_);
  down_ = {};
  ours_ = {};
  mapped_.clear();
  last_use_.clear();
  released_for_others_.clear();
  Refresh();
}

unsigned long XKeyboard::ActiveWindow() {
  Lock lock(mutex_);
  return api_.ActiveWindow();
}

}  // namespace vnt
