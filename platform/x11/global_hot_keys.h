#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/x11/x_display_service.h"

namespace vnt {

// A hot key as the hot-key string holds it.
struct HotKey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;  // the fourth field (the hot-key control's extended-key flag)
  int vk = 0;          // Windows virtual-key code
  bool operator==(const HotKey&) const = default;
};

// Reads a hot-key string such as "1|1|0|0|82" (Ctrl+Alt+R): "1" at positions 1, 3, 5 and 7
// sets Ctrl, Alt, Shift and the fourth flag; the virtual-key code is the decimal number
// from position 9 on, 0 when the string is shorter or holds no number there. nullopt for
// the not-set string: positions 1, 3, 5, 7 and 9 all "0".
std::optional<HotKey> ParseHotKey(std::string_view text);

enum class HotKeyStatus {
  kOk,
  kNoDisplay,      // no X display can be reached
  kNoKey,          // the keyboard has no key for the virtual-key code
  kTaken,          // another client, or another of our hot keys, holds the combination
  kFailed,         // the server refused the grab for another reason
  kNotRegistered,  // Unregister: no hot key has that id
};

// One sentence on a status, for the failure box the caller shows.
std::string_view HotKeyStatusText(HotKeyStatus status);

// System-wide hot keys on the X server. A hot key is a passive grab of its key with its
// modifiers on the root window, made for every combination of the lock modifiers (Caps
// Lock, NumLock and Scroll Lock, with the masks the server's modifier map gives NumLock
// and Scroll Lock, where mapped), so that it fires whatever locks are on. The fourth flag
// of a hot key is the Super modifier. The keys are pressed in other applications; their
// presses arrive on the display service's connection and Dispatch turns them into ids.
//
// Grabs belong to the connection they were made on: when the server goes away they go
// with it, and a key registered then no longer fires until it is registered again. Used by
// one thread (the UI).
class GlobalHotKeys {
 public:
  // display must outlive the hot keys.
  explicit GlobalHotKeys(XDisplayService& display);
  // Releases every key still registered.
  ~GlobalHotKeys();
  GlobalHotKeys(const GlobalHotKeys&) = delete;
  GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

  // Grabs key, opening the display's connection when needed; id is what Dispatch answers
  // when it is pressed. An id already registered is unregistered first. A combination that
  // another client holds with any of the lock combinations fails with kTaken, and so does
  // one of our own other hot keys; on any failure nothing of it stays grabbed.
  HotKeyStatus Register(int id, const HotKey& key);
  // Releases every grab of the hot key id.
  HotKeyStatus Unregister(int id);
  bool IsRegistered(int id) const { return keys_.contains(id); }

  // The descriptor to watch (the display service's): call Dispatch when it is readable.
  int EventFd() const;
  // Takes every event that has arrived on the connection, without waiting, and returns the
  // ids of the hot keys pressed, in the order of the presses.
  std::vector<int> Dispatch();

 private:
  struct Grab {
    uint8_t keycode = 0;
    unsigned modifiers = 0;  // the hot key's own
    unsigned locks = 0;      // lock modifiers it is grabbed with in every combination
    uint64_t generation = 0;
  };

  // The grab that stands for key on the current keyboard; nullopt when it has no key.
  std::optional<Grab> Plan(const HotKey& key);
  void Release(const Grab& grab);

  XDisplayService::View view_;
  std::map<int, Grab> keys_;
};

}  // namespace vnt
