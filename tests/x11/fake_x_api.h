#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/x11/x_api.h"

namespace vnt::test {

// An X server stand-in: a keyboard map the test writes, and a log of what was sent.
//   "+38" / "-38"  XTest key event on keycode 38
//   "map200=ff53"  keycode 200 mapped to a keysym, "map200=0" restored
//   "lock2=0"      XKB lock request (affect=values), "sync"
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

 private:
  std::vector<std::string> log_;
};

}  // namespace vnt::test
