/*
 * Types the key language into the focused window through a KeyInjector. TypeKeys opens a RunGuard,
 * lifts the user's held Ctrl, Alt and Shift, may switch Caps Lock off, and lets a KeyRun walk the
 * text with a closing ")" added; it then restores what it changed. KeyRun tracks the modifiers the
 * text pressed and whether a group is open. It sends braced words to LookupKeyWord, acts on the
 * coded answer, and types characters through TypeChar and PressKey.
 */
#include "delivery/key_sender.h"

#include <string>

#include "core/ui_port.h"
#include "delivery/key_words.h"

namespace vnt {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// State of one typing run.
class KeyRun {
 public:
  KeyRun(KeyInjector& injector, int key_delay, UiPort& ui)
      : injector_(injector), ui_(ui), delay_(key_delay) {}

  // Outside a group each plain character releases the text's modifiers after it, so "+ab" types
  // Shift+a then b; after "(" they stay down until ")". A brace word does not release them.
  void Walk(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      injector_.PumpMessages();
      const char c = text[i];
      switch (c) {
        case '{':
          // BraceWord returns the index of the word's last character, so the loop's increment
          // resumes just past it.
          i = BraceWord(text, i);
          break;
        case '+':
          PressModifier(kVkShift, shift_);
          break;
        case '^':
          PressModifier(kVkControl, ctrl_);
          break;
        case '%':
          PressModifier(kVkMenu, alt_);
          break;
        case '(':
          group_ = true;
          break;
        case ')':
          ReleaseModifiers();
          group_ = false;
          break;
        default:
          TypeChar(static_cast<unsigned char>(c), AnyModifier(), injector_);
          injector_.Sleep(delay_);
          if (!group_) ReleaseModifiers();
          break;
      }
    }
  }

 private:
  int AnyModifier() const { return shift_ || ctrl_ || alt_ ? 1 : 0; }

  void PressModifier(int vk, bool& flag) {
    injector_.KeyEvent(vk, injector_.MapVirtualKey(vk), kKeyEventDown);
    flag = true;
    injector_.Sleep(delay_);
  }

  void ReleaseModifier(int vk, bool& flag) {
    if (!flag) return;
    injector_.KeyEvent(vk, injector_.MapVirtualKey(vk), kKeyEventUp);
    flag = false;
    injector_.Sleep(delay_);
  }

  void ReleaseModifiers() {
    ReleaseModifier(kVkMenu, alt_);
    ReleaseModifier(kVkControl, ctrl_);
    ReleaseModifier(kVkShift, shift_);
  }

  // Reads the word that starts at text[open] == '{', acts on it and returns the position
  // of its last character. "}}" puts one "}" into the word and ends it; an unclosed word
  // runs to the end of the text.
  size_t BraceWord(const std::string& text, size_t open) {
    std::string word;
    size_t i = open + 1;
    for (; i < text.size(); ++i) {
      if (text[i] == '}') {
        if (i + 1 < text.size() && text[i + 1] == '}') {
          word += '}';
          ++i;
        }
        break;
      }
      word += text[i];
    }
    // When no "}" was found, i equals text.size() and the word ends at the last character; "{}}"
    // reads the word "}".
    const size_t last = i < text.size() ? i : text.size() - 1;

    const size_t first = word.find_first_not_of(kBlanks);
    // A word of blanks only, such as "{ }", does nothing.
    if (first == std::string::npos) return last;
    word = word.substr(first, word.find_last_not_of(kBlanks) - first + 1);
    for (char& ch : word) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    Act(LookupKeyWord(word, delay_));
    return last;
  }

  // Decodes the answer as KeyWordAnswer describes. "{TAB 3}" answers result 3 with text "9",
  // pressing key 9 three times; "{CRLF 2}" answers "S:2>\r\n" and types CR and LF twice; "{PAUSE
  // 500}" answers "500" and sleeps 500 ms. A negative key count presses nothing.
  void Act(const KeyWordAnswer& answer) {
    if (answer.result == -1) {
      ui_.MessageBox(answer.text, kKeyParserErrorCaption, kMbSystemModal | kMbIconError);
      return;
    }
    if (answer.result != 0) {
      const int vk = LeadingInteger(answer.text);
      for (int n = 0; n < answer.result; ++n) {
        PressKey(vk, injector_);
        injector_.Sleep(delay_);
      }
      return;
    }
    if (answer.text.find("S:") != std::string::npos) {
      std::string text = answer.text;
      for (size_t at = text.find("S:"); at != std::string::npos; at = text.find("S:", at)) {
        text.erase(at, 2);
      }
      const size_t gt = text.find('>');
      int repeat = LeadingInteger(text.substr(0, gt));
      if (repeat == 0) repeat = 1;
      const std::string payload = gt == std::string::npos ? std::string() : text.substr(gt + 1);
      for (int n = 0; n < repeat; ++n) {
        for (char ch : payload) {
          TypeChar(static_cast<unsigned char>(ch), AnyModifier(), injector_);
          injector_.Sleep(delay_);
        }
      }
      return;
    }
    injector_.Sleep(LeadingInteger(answer.text));
  }

  KeyInjector& injector_;
  UiPort& ui_;
  int delay_;
  bool shift_ = false;
  bool ctrl_ = false;
  bool alt_ = false;
  bool group_ = false;
};

// Makes sure a run never leaves a key down or a temporary mapping behind, however it ends.
class RunGuard {
 public:
  // BeginRun runs before TypeKeys reads any key state. The destructor releases keys only when the
  // run never reached Finished, as when an exception leaves the walk, and it calls EndRun on every
  // path.
  explicit RunGuard(KeyInjector& injector) : injector_(injector) { injector_.BeginRun(); }
  ~RunGuard() {
    if (!finished_) injector_.ReleaseHeldKeys();
    injector_.EndRun();
  }
  void Finished() { finished_ = true; }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  KeyInjector& injector_;
  bool finished_ = false;
};

}  // namespace

void TypeKeys(std::string_view text, int key_delay, int caps_flag, KeyInjector& injector,
              UiPort& ui) {
  // A negative delay would be an endless wait; it means no delay.
  if (key_delay < 0) key_delay = 0;
  RunGuard guard(injector);

  // Read after BeginRun has given the user a moment to let go of modifiers. Each held one is
  // lifted so that it does not combine with the typed keys, and it is pressed again once the guard
  // is finished.
  const bool ctrl_held = injector.IsKeyDown(kVkControl);
  const bool alt_held = injector.IsKeyDown(kVkMenu);
  const bool shift_held = injector.IsKeyDown(kVkShift);
  const std::pair<int, bool> held[] = {
      {kVkControl, ctrl_held}, {kVkMenu, alt_held}, {kVkShift, shift_held}};
  for (const auto& [vk, down] : held) {
    if (down) injector.KeyEvent(vk, injector.MapVirtualKey(vk), kKeyEventUp);
  }

  // Caps Lock is toggled off only when it was on and caps_flag is 1, and toggled back under the
  // same condition, so its state at the start is restored.
  const bool caps_on = CapsLockOn(injector) == 1;
  if (caps_flag == 1 && caps_on) ToggleCapsLock(injector);

  // The appended ")" releases modifiers the text left held.
  KeyRun run(injector, key_delay, ui);
  run.Walk(std::string(text) + ")");
  injector.ReleaseHeldKeys();
  guard.Finished();

  for (const auto& [vk, down] : held) {
    if (down) injector.KeyEvent(vk, injector.MapVirtualKey(vk), kKeyEventDown);
  }
  if (caps_flag == 1 && caps_on) ToggleCapsLock(injector);
}

void PressKey(int vk, KeyInjector& injector) {
  // Keys with codes 33 to 40 and a few others, such as Insert and Delete, go out with the extended
  // flag and scan code 0; every other key uses its mapped scan code.
  if (IsExtendedKey(vk)) {
    injector.KeyEvent(vk, 0, kKeyEventExtended);
    injector.KeyEvent(vk, 0, kKeyEventExtended | kKeyEventUp);
  } else {
    const int scan = injector.MapVirtualKey(vk);
    injector.KeyEvent(vk, scan, kKeyEventDown);
    injector.KeyEvent(vk, scan, kKeyEventUp);
  }
  injector.PumpMessages();
}

// VkKeyScan gives the key in the low byte and the shift bits in the high byte: a result of 0x141
// presses Shift, then key 0x41, then releases Shift. When the text holds modifiers, the layout's
// shift bits are dropped and this function presses no modifier.
void TypeChar(unsigned char c, int modifiers_held, KeyInjector& injector) {
  const int scanned = injector.VkKeyScan(c);
  if (scanned == -1) {
    // The layout has no key for it. It is typed without pressing Shift, Ctrl and Alt
    // around an unknown key, which a receiving application would read as a shortcut.
    injector.TypeUnlisted(c);
    return;
  }
  int key = scanned & 0xFF;
  int shift_state = (scanned >> 8) & 0xFF;
  int scan = injector.MapVirtualKey(key) & 0xFF;
  if (modifiers_held == 1) shift_state = 0;
  // A scan code whose low byte is 255 makes the character code itself the key, typed without
  // shift.
  if (scan == 255) {
    key = c;
    scan = injector.MapVirtualKey(c) & 0xFF;
    shift_state = 0;
  }
  // Modifiers go down in Shift, Ctrl, Alt order and come up in that same order.
  const std::pair<int, int> modifiers[] = {{1, kVkShift}, {2, kVkControl}, {4, kVkMenu}};
  if (modifiers_held == 0) {
    for (const auto& [bit, vk] : modifiers) {
      if (shift_state & bit) injector.KeyEvent(vk, injector.MapVirtualKey(vk), kKeyEventDown);
    }
  }
  injector.KeyEvent(key, scan, kKeyEventDown);
  injector.KeyEvent(key, scan, kKeyEventUp);
  if (modifiers_held == 0) {
    for (const auto& [bit, vk] : modifiers) {
      if (shift_state & bit) injector.KeyEvent(vk, injector.MapVirtualKey(vk), kKeyEventUp);
    }
  }
}

int CapsLockOn(KeyInjector& injector) {
  return injector.CapsLockOn() ? 1 : 0;
}

void ToggleCapsLock(KeyInjector& injector) {
  injector.ToggleCapsLock();
}

}  // namespace vnt
