#pragma once

#include <chrono>
#include <memory>

#include "delivery/key_injector.h"
#include "platform/x11/x_keyboard.h"

namespace vnt {

// The key injector of an X session: the key language's events as XTest key events.
class X11KeyInjector final : public KeyInjector {
 public:
  explicit X11KeyInjector(std::unique_ptr<XApi> api);

  // nullptr when no X display can be opened.
  static std::unique_ptr<X11KeyInjector> Open();

  void BeginRun() override { keyboard_.BeginRun(modifier_wait_); }
  void ReleaseHeldKeys() override { keyboard_.ReleaseHeldKeys(); }
  void EndRun() override { keyboard_.EndRun(); }
  void KeyEvent(int vk, int scan, int flags) override { keyboard_.KeyEvent(vk, scan, flags); }
  int VkKeyScan(unsigned char c) override { return keyboard_.VkKeyScan(c); }
  int MapVirtualKey(int vk) override { return keyboard_.MapVirtualKey(vk); }
  bool IsKeyDown(int vk) override { return keyboard_.IsKeyDown(vk); }
  bool CapsLockOn() override { return keyboard_.CapsLockOn(); }
  void ToggleCapsLock() override { keyboard_.ToggleCapsLock(); }
  void TypeUnlisted(unsigned char c) override { keyboard_.TypeUnlisted(c); }
  void Sleep(int milliseconds) override;
  void PumpMessages() override { keyboard_.HandleMapChanges(); }
  unsigned long ForegroundWindow() override { return keyboard_.ActiveWindow(); }

  XKeyboard& Keyboard() { return keyboard_; }
  // How long a run waits for the user to let go of Ctrl, Alt and Shift (one second).
  void SetModifierWait(std::chrono::milliseconds wait) { modifier_wait_ = wait; }

 private:
  XKeyboard keyboard_;
  std::chrono::milliseconds modifier_wait_{std::chrono::seconds(1)};
};

}  // namespace vnt
