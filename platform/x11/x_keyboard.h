#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/x11/keyboard_layout.h"
#include "platform/x11/x_api.h"

namespace vnt {

// Keyboard synthesis on an X server, answering in Windows terms: key events by
// virtual-key code and scan code, the key and shift state of a character, the scan code of
// a virtual key, key and Caps Lock state.
//
// Scan codes are X keycodes minus 8 (on evdev servers these are the PC scan codes), so a
// key event that carries a scan code presses exactly the key the layout lookup chose.
// Every key event is an XTest event flushed at once. Characters and keys the layout lacks
// are typed through unused keycodes mapped to their keysym for a while; each distinct
// keysym gets its own keycode, and the mappings are undone when the run ends, after the
// receiving clients have had time to read the events.
//
// The keyboard keeps state about the server it types on (layout, keys it holds down,
// keycodes it remapped); when the connection behind api is replaced by one to another
// server, ForgetConnection drops that state.
class XKeyboard {
 public:
  // api must outlive the keyboard.
  explicit XKeyboard(XApi& api);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // Rereads the layout, then waits up to modifier_wait for the user to let go of Ctrl,
  // Alt and Shift.
  void BeginRun(std::chrono::milliseconds modifier_wait = std::chrono::seconds(1));
  // Releases every key this object pressed and has not released.
  void ReleaseHeldKeys();
  // Restores the keycodes mapped for the run once the grace time has passed.
  void EndRun();

  // A key-up of Shift, Ctrl or Alt that this object did not press releases every key of
  // that modifier that is down (the user may hold the right-hand one), and the next
  // key-down of the modifier presses those keys again, so nothing is left held that the
  // user does not hold.
  void KeyEvent(int vk, int scan, int flags);
  int VkKeyScan(unsigned char c);
  int MapVirtualKey(int vk);
  bool IsKeyDown(int vk);
  bool CapsLockOn();
  void ToggleCapsLock();
  // Types a character VkKeyScan has no key for: on another shift level of the layout
  // (never with Ctrl, Alt or Super), else through a temporarily mapped keycode.
  void TypeUnlisted(unsigned char c);
  // Rereads the layout when someone else changed the keyboard map.
  void HandleMapChanges();
  // Forgets what it knew about the server (keys held, keycodes mapped) without telling the
  // server, which is another one now or gone, and reads the layout afresh.
  void ForgetConnection();
  unsigned long ActiveWindow();

  // How long mapped keycodes stay after their last use before they are restored.
  void SetRestoreGrace(std::chrono::milliseconds grace) { grace_ = grace; }
  XApi& Api() { return api_; }

 private:
  void Refresh();
  void Fake(uint8_t keycode, bool down);
  void Stroke(const KeyStroke& stroke);
  // A keycode that types keysym for now, 0 when none can be had.
  uint8_t MappedKeycode(uint32_t keysym);
  void RestoreMappedKeycodes();

  std::recursive_mutex mutex_;
  XApi& api_;
  KeyboardLayout layout_;
  std::array<bool, 256> down_{};
  std::array<bool, 256> ours_{};          // keycodes this object has remapped at some time
  std::map<uint32_t, uint8_t> mapped_;    // keysym -> keycode mapped for it
  std::map<uint8_t, uint64_t> last_use_;  // keycode -> use counter, for reuse order
  uint64_t uses_ = 0;
  std::chrono::steady_clock::time_point last_mapped_use_{};
  std::chrono::milliseconds grace_{200};
  // Per modifier virtual key (Shift, Ctrl, Alt): keys someone else held down that a
  // key-up of that modifier released, pressed again by its next key-down.
  std::map<int, std::vector<uint8_t>> released_for_others_;
};

}  // namespace vnt
