#pragma once

#include <memory>

namespace vnt {

// Flags of one synthesised key event, with the values keyboard synthesis knows them by.
enum KeyEventFlag : int {
  kKeyEventDown = 0,
  kKeyEventExtended = 1,
  kKeyEventUp = 2,
};

// Windows virtual-key codes the key language uses by name.
enum VirtualKey : int {
  kVkShift = 16,
  kVkControl = 17,
  kVkMenu = 18,  // Alt
  kVkCapital = 20,
};

// Where the key language sends its keys. Everything is expressed in Windows virtual-key
// codes and layout answers, so that the key language behaves the same on every backend
// and a recording injector can check its exact event sequence without a display.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;

  // Called once before a typing run reads any keyboard state: the backend refreshes its
  // picture of the keyboard layout and gives the user a moment to let go of held
  // modifiers.
  virtual void BeginRun() {}
  // Releases every key this injector pressed that is still down.
  virtual void ReleaseHeldKeys() {}
  // Called once when a run ends (also after a failure): temporary state is undone.
  virtual void EndRun() {}

  // One key event: virtual-key code, scan code and kKeyEvent* flags.
  virtual void KeyEvent(int vk, int scan, int flags) = 0;
  // The key and shift state that type a character on the current layout: key in the low
  // byte, shift state in the high byte (1 Shift, 2 Ctrl, 4 Alt); -1 when the layout has
  // no key that types it with at most Shift.
  virtual int VkKeyScan(unsigned char c) = 0;
  // The scan code of a virtual key, 0 when there is none.
  virtual int MapVirtualKey(int vk) = 0;
  // Whether a key (Shift, Ctrl, Alt) is held down right now.
  virtual bool IsKeyDown(int vk) = 0;
  virtual bool CapsLockOn() = 0;
  virtual void ToggleCapsLock() = 0;
  // Types one character that VkKeyScan has no key for, by whatever means the backend has
  // (another shift level, a temporarily mapped key), without pressing any modifier that a
  // receiving application could read as a shortcut.
  virtual void TypeUnlisted(unsigned char c) = 0;
  // Waits; a delay of 0 or less returns at once.
  virtual void Sleep(int milliseconds) = 0;
  // Handles pending notifications of the backend (such as a keyboard layout change).
  virtual void PumpMessages() {}
  // The window that has the keyboard focus, 0 when unknown.
  virtual unsigned long ForegroundWindow() { return 0; }
};

}  // namespace vnt
