#pragma once

#include <set>
#include <string>
#include <vector>

#include "delivery/key_injector.h"

namespace vnt::test {

// A key injector with a US-like layout that records every call as a short token and
// replays the key events into the text a receiving window would see.
//   "+65" key 65 down, "-65" up (with the scan code the layout gives), "+39x"/"-39x" an
//   extended key (scan 0), "s5" a 5 ms sleep, "u<c>" a character typed without a key,
//   "caps" Caps Lock toggled, "begin"/"release"/"end" the run brackets.
// Typed(): printable characters as typed (Shift and Caps Lock applied), other keys as
// "[vk]", a character typed with Ctrl or Alt held as "<^c>", "<%c>" or "<^%c>".
class RecordingKeyInjector final : public KeyInjector {
 public:
  bool caps_on = false;
  std::set<int> held_by_user;  // keys reported down by IsKeyDown

  void BeginRun() override { events_.push_back("begin"); }
  void ReleaseHeldKeys() override { events_.push_back("release"); }
  void EndRun() override { events_.push_back("end"); }

  void KeyEvent(int vk, int scan, int flags) override {
    const bool extended = (flags & kKeyEventExtended) != 0;
    const bool up = (flags & kKeyEventUp) != 0;
    std::string token = (up ? "-" : "+") + std::to_string(vk) + (extended ? "x" : "");
    if (scan != (extended ? 0 : MapVirtualKey(vk))) token += "?scan";
    events_.push_back(token);
    if (up) {
      down_.erase(vk);
      return;
    }
    down_.insert(vk);
    if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) return;
    if (vk == kVkCapital) {
      caps_on = !caps_on;
      return;
    }
    const bool shift = down_.contains(kVkShift);
    std::string text;
    for (int c = 32; c < 127; ++c) {
      const int scanned = VkKeyScan(static_cast<unsigned char>(c));
      if (scanned == -1 || (scanned & 0xFF) != vk) continue;
      bool shifted = shift;
      if (c >= 'A' && c <= 'Z') shifted = shifted != caps_on;
      if (c >= 'a' && c <= 'z') shifted = shifted != caps_on;
      if (((scanned >> 8) & 1) == (shifted ? 1 : 0)) text = std::string(1, static_cast<char>(c));
    }
    if (text.empty()) text = "[" + std::to_string(vk) + "]";
    const bool ctrl = down_.contains(kVkControl);
    const bool alt = down_.contains(kVkMenu);
    if (ctrl || alt) text = std::string("<") + (ctrl ? "^" : "") + (alt ? "%" : "") + text + ">";
    typed_ += text;
  }

  int VkKeyScan(unsigned char c) override {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return 0x100 | c;
    if (c >= '0' && c <= '9') return c;
    const std::string shifted_digits = ")!@#$%^&*(";
    if (size_t at = shifted_digits.find(static_cast<char>(c)); at != std::string::npos) {
      return 0x100 | static_cast<int>('0' + at);
    }
    const std::string plain = ";=,-./`[\\]'";
    const std::string shifted = ":+<_>?~{|}\"";
    const int oem[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE};
    if (size_t at = plain.find(static_cast<char>(c)); at != std::string::npos) return oem[at];
    if (size_t at = shifted.find(static_cast<char>(c)); at != std::string::npos) {
      return 0x100 | oem[at];
    }
    if (c == ' ') return 32;
    if (c == '\t') return 9;
    if (c == '\r') return 13;
    return -1;
  }

  int MapVirtualKey(int vk) override { return vk > 0 && vk < 255 ? vk % 250 + 1 : 0; }
  bool IsKeyDown(int vk) override { return held_by_user.contains(vk); }
  bool CapsLockOn() override { return caps_on; }
  void ToggleCapsLock() override {
    caps_on = !caps_on;
    events_.push_back("caps");
  }
  void TypeUnlisted(unsigned char c) override {
    events_.push_back(std::string("u") + static_cast<char>(c));
    typed_ += static_cast<char>(c);
  }
  void Sleep(int milliseconds) override { events_.push_back("s" + std::to_string(milliseconds)); }

  // The tokens between "begin" and the end of the run, joined by blanks; brackets and
  // sleeps of 0 ms left out unless asked for.
  std::string Events(bool with_brackets = false) const {
    std::string out;
    for (const std::string& e : events_) {
      if (!with_brackets && (e == "begin" || e == "release" || e == "end" || e == "s0")) continue;
      if (!out.empty()) out += ' ';
      out += e;
    }
    return out;
  }
  const std::string& Typed() const { return typed_; }
  bool AnyKeyDown() const { return !down_.empty(); }

 private:
  std::vector<std::string> events_;
  std::set<int> down_;
  std::string typed_;
};

}  // namespace vnt::test
