#include "delivery/key_x11_injector.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vnt {
namespace {

std::mutex g_mutex;
std::unique_ptr<X11KeyInjector> g_system;
std::atomic<KeyInjector*> g_installed{nullptr};

}  // namespace

X11KeyInjector::X11KeyInjector(std::unique_ptr<XApi> api) : keyboard_(std::move(api)) {}

std::unique_ptr<X11KeyInjector> X11KeyInjector::Open() {
  std::unique_ptr<XApi> api = OpenXDisplay();
  if (!api) return nullptr;
  return std::make_unique<X11KeyInjector>(std::move(api));
}

void X11KeyInjector::Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

KeyInjector* SystemKeyInjector() {
  if (KeyInjector* installed = g_installed.load()) return installed;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A display that could not be opened, or whose server went away, is tried again on
  // later calls: the session may have started after the program, or restarted.
  if (g_system && !g_system->Keyboard().Api().Alive()) g_system.reset();
  if (!g_system) {
    g_system = X11KeyInjector::Open();
  }
  return g_system.get();
}

void SetKeyInjector(KeyInjector* injector) {
  g_installed.store(injector);
}

}  // namespace vnt
