/*
 * Sends keys through an X display service that is either borrowed or owned; view_ wraps that
 * display and keyboard_ works on view_. Connect runs under a mutex and makes the keyboard forget
 * its connection whenever connecting changes the view's generation. BeginRun reconnects before the
 * keyboard starts its run.
 */
#include "delivery/key_x11_injector.h"

#include <chrono>
#include <thread>

namespace vnt {

X11KeyInjector::X11KeyInjector(XDisplayService& display) : view_(display), keyboard_(view_) {
  Connect();
}

// view_ is built from *own_display_, so this relies on own_display_ being initialised first.
X11KeyInjector::X11KeyInjector(std::unique_ptr<XDisplayService> own_display)
    : own_display_(std::move(own_display)), view_(*own_display_), keyboard_(view_) {
  Connect();
}

std::unique_ptr<X11KeyInjector> X11KeyInjector::Open() {
  auto display = std::make_unique<XDisplayService>();
  // A display that cannot connect yields nullptr instead of an injector.
  if (!display->Connect()) return nullptr;
  return std::unique_ptr<X11KeyInjector>(new X11KeyInjector(std::move(display)));
}

bool X11KeyInjector::Connect() {
  std::lock_guard<std::mutex> lock(connect_mutex_);
  const uint64_t before = view_.Generation();
  if (!view_.Connect()) return false;
  if (view_.Generation() != before) keyboard_.ForgetConnection();
  return true;
}

void X11KeyInjector::BeginRun() {
  Connect();
  keyboard_.BeginRun(modifier_wait_);
}

void X11KeyInjector::Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace vnt
