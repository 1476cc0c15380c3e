#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "delivery/key_injector.h"
#include "platform/x11/x_display_service.h"
#include "platform/x11/x_keyboard.h"

namespace vnt {

// The key injector of an X session: the key language's events as XTest key events, sent on
// the program's shared X connection. Each run (and Connect) opens the connection when
// needed, also after its server went away; what the keyboard knew about a lost server is
// then forgotten.
class X11KeyInjector final : public KeyInjector {
 public:
  // display must outlive the injector.
  explicit X11KeyInjector(XDisplayService& display);

  // An injector with a display service of its own, for a program that does nothing else
  // on the display (a benchmark); nullptr when no X display can be opened.
  static std::unique_ptr<X11KeyInjector> Open();

  // Opens the display's connection when needed and types on that one. False when no X
  // display can be reached.
  bool Connect();

  void BeginRun() override;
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
  explicit X11KeyInjector(std::unique_ptr<XDisplayService> own_display);

  std::unique_ptr<XDisplayService> own_display_;  // only for Open()
  std::mutex connect_mutex_;
  XDisplayService::View view_;
  XKeyboard keyboard_;
  std::chrono::milliseconds modifier_wait_{std::chrono::seconds(1)};
};

}  // namespace vnt
