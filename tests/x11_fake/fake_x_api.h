#pragma once

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/x_api.h"
#include "platform/x11/x_display_service.h"

namespace vnt::test {

// An X server stand-in: a keyboard map the test writes, and a log of what was sent.
//   "+38" / "-38"  XTest key event on keycode 38
//   "map200=ff53"  keycode 200 mapped to a keysym, "map200=0" restored
//   "lock2=0"      XKB lock request (affect=values), "sync"
//   "grab38/4"     passive grab of keycode 38 with modifiers 4, "ungrab38/4" its release
class FakeXApi final : public XApi {
 public:
  XKeyboardMap map;
  std::array<uint8_t, 32> held{};       // keys reported down by QueryKeymap
  int release_held_after_queries = -1;  // held keys let go after this many queries
  unsigned locked = 0;
  std::vector<XMapChange> pending_changes;
  int map_reads = 0;
  unsigned long active = 0;
  std::vector<unsigned long> clients;
  std::map<unsigned long, std::string> titles;
  bool window_manager = true;
  std::vector<unsigned long> activation_requests;
  bool alive = true;
  std::set<std::pair<uint8_t, unsigned>> grabs;        // key grabs this client holds
  std::set<std::pair<uint8_t, unsigned>> other_grabs;  // held by another client: BadAccess
  int grab_error = 0;  // the first error of the grabs since the last SyncGrabErrors
  // Events to read: a key press, or nullopt for an event of another kind.
  std::deque<std::optional<XKeyPress>> events;
  int fd = -1;

  void AddKey(uint8_t keycode, std::vector<std::pair<uint32_t, uint8_t>> levels,
              uint8_t group = 0) {
    for (size_t level = 0; level < levels.size(); ++level) {
      map.slots.push_back(
          {keycode, group, static_cast<uint8_t>(level), levels[level].first, levels[level].second});
    }
    map.groups[keycode].count = std::max<uint8_t>(map.groups[keycode].count, group + 1);
    std::erase(map.unused_keycodes, keycode);
  }
  void AddModifier(uint8_t keycode, uint32_t keysym, int bit) {
    AddKey(keycode, {{keysym, 0}});
    map.modifier_keys[bit].push_back(keycode);
  }
  void Hold(uint8_t keycode, bool down = true) {
    held[keycode / 8] = static_cast<uint8_t>(down ? held[keycode / 8] | (1 << (keycode % 8))
                                                  : held[keycode / 8] & ~(1 << (keycode % 8)));
  }

  std::string Log() const {
    std::string out;
    for (const std::string& entry : log_) out += (out.empty() ? "" : " ") + entry;
    return out;
  }
  void ClearLog() { log_.clear(); }

  XKeyboardMap ReadKeyboardMap() override {
    ++map_reads;
    return map;
  }
  void FakeKey(uint8_t keycode, bool down) override {
    log_.push_back((down ? "+" : "-") + std::to_string(keycode));
  }
  std::array<uint8_t, 32> QueryKeymap() override {
    if (release_held_after_queries >= 0 && release_held_after_queries-- == 0) held = {};
    return held;
  }
  unsigned LockedModifiers() override { return locked; }
  void LockModifiers(unsigned affect, unsigned values) override {
    locked = (locked & ~affect) | (values & affect);
    log_.push_back("lock" + std::to_string(affect) + "=" + std::to_string(values));
  }
  void SetKeycodeSymbol(uint8_t keycode, uint32_t keysym) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", keysym);
    log_.push_back("map" + std::to_string(keycode) + "=" + hex);
    std::erase_if(map.slots, [&](const XKeySlot& s) { return s.keycode == keycode; });
    std::erase(map.unused_keycodes, keycode);
    if (keysym == 0) {
      map.unused_keycodes.push_back(keycode);
    } else {
      AddKey(keycode, {{keysym, 0}, {keysym, 1}});
    }
    pending_changes.push_back({false, keycode, 1});
  }
  std::vector<XMapChange> TakeMapChanges() override {
    std::vector<XMapChange> out;
    out.swap(pending_changes);
    return out;
  }
  void Sync() override { log_.push_back("sync"); }
  unsigned long ActiveWindow() override { return active; }
  std::vector<unsigned long> ClientList() override { return clients; }
  std::vector<unsigned long> TopLevelWindows() override { return clients; }
  bool HasWindowManager() override { return window_manager; }
  std::optional<std::string> WindowTitle(unsigned long window) override {
    auto it = titles.find(window);
    if (it == titles.end()) return std::nullopt;
    return it->second;
  }
  void RequestActivation(unsigned long window) override {
    activation_requests.push_back(window);
    active = window;
  }
  void RaiseAndFocus(unsigned long window) override {
    activation_requests.push_back(window);
    active = window;
  }
  bool Alive() override { return alive; }
  void GrabKey(uint8_t keycode, unsigned modifiers) override {
    log_.push_back("grab" + std::to_string(keycode) + "/" + std::to_string(modifiers));
    if (other_grabs.contains({keycode, modifiers})) {
      if (grab_error == 0) grab_error = kXBadAccess;
      return;
    }
    grabs.insert({keycode, modifiers});
  }
  void UngrabKey(uint8_t keycode, unsigned modifiers) override {
    log_.push_back("ungrab" + std::to_string(keycode) + "/" + std::to_string(modifiers));
    grabs.erase({keycode, modifiers});
  }
  int SyncGrabErrors() override {
    log_.push_back("sync");
    return std::exchange(grab_error, 0);
  }
  int ConnectionFd() override { return alive ? fd : -1; }
  int PendingEvents() override { return static_cast<int>(events.size()); }
  int QueuedEvents() override { return static_cast<int>(events.size()); }
  std::optional<XKeyPress> NextEvent() override {
    if (events.empty()) return std::nullopt;
    const std::optional<XKeyPress> event = events.front();
    events.pop_front();
    return event;
  }
  unsigned ModifierMaskOf(uint32_t keysym) override {
    unsigned mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
      for (uint8_t keycode : map.modifier_keys[bit]) {
        for (const XKeySlot& slot : map.slots) {
          if (slot.keycode == keycode && slot.keysym == keysym) mask |= 1u << bit;
        }
      }
    }
    return mask;
  }
  uint8_t KeysymToKeycode(uint32_t keysym) override {
    uint8_t found = 0;
    for (const XKeySlot& slot : map.slots) {
      if (slot.keysym == keysym && (found == 0 || slot.keycode < found)) found = slot.keycode;
    }
    return found;
  }

 private:
  std::vector<std::string> log_;
};

// A small US keyboard with the usual modifier map: Shift, Caps Lock (Lock), Control, Alt
// (Mod1), NumLock (Mod2) and Super (Mod4); Scroll Lock is a key without a modifier unless
// scroll_lock_modifier names one (a bit).
inline std::unique_ptr<FakeXApi> MakeUsKeyboard(int scroll_lock_modifier = -1,
                                                bool num_lock_modifier = true) {
  auto api = std::make_unique<FakeXApi>();
  api->AddKey(38, {{'a', 0}, {'A', 0x01}});
  api->AddKey(56, {{'b', 0}, {'B', 0x01}});
  api->AddKey(75, {{0xffc6, 0}});    // F9
  api->AddModifier(50, 0xffe1, 0);   // Shift_L
  api->AddModifier(66, 0xffe5, 1);   // Caps_Lock
  api->AddModifier(37, 0xffe3, 2);   // Control_L
  api->AddModifier(64, 0xffe9, 3);   // Alt_L
  api->AddModifier(133, 0xffeb, 6);  // Super_L
  if (num_lock_modifier) {
    api->AddModifier(77, 0xff7f, 4);
  } else {
    api->AddKey(77, {{0xff7f, 0}});
  }
  if (scroll_lock_modifier >= 0) {
    api->AddModifier(78, 0xff14, scroll_lock_modifier);
  } else {
    api->AddKey(78, {{0xff14, 0}});
  }
  return api;
}

// A display opener whose first connection is api and which finds no display after that.
inline XDisplayService::Opener OpenOnce(std::unique_ptr<XApi> api) {
  auto held = std::make_shared<std::unique_ptr<XApi>>(std::move(api));
  return [held] { return std::move(*held); };
}

}  // namespace vnt::test
