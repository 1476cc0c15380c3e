#include "libs/gui_host/gui_application.h"

#include <dlfcn.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace vnt::gui {
namespace {

constexpr char kFromLibraryProperty[] = "vantrelCreatedByLibrary";

// The thread that claimed the GUI while no application existed yet.
std::mutex claim_mutex;
std::thread::id claimed_thread;
bool claimed = false;

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// QGuiApplication ends the process when its platform plugin cannot start, so the library
// checks beforehand that the platform it would pick has something to talk to.
bool WindowSystemReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string name = platform ? platform : "";
  if (name.rfind("xcb", 0) == 0) return EnvSet("DISPLAY");
  if (name.rfind("wayland", 0) == 0) return EnvSet("WAYLAND_DISPLAY");
  if (!name.empty()) return true;  // offscreen, minimal, vnc, ...: nothing to reach
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

}  // namespace

bool OnGuiThread() {
  if (QCoreApplication* app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
  std::lock_guard lock(claim_mutex);
  if (!claimed) {
    claimed = true;
    claimed_thread = std::this_thread::get_id();
  }
  return claimed_thread == std::this_thread::get_id();
}

AppStatus EnsureApplication() {
  if (!OnGuiThread()) return AppStatus::kWrongThread;
  if (QCoreApplication* app = QCoreApplication::instance())
    return qobject_cast<QApplication*>(app) ? AppStatus::kReady : AppStatus::kNoGui;
  if (!WindowSystemReachable()) return AppStatus::kNoGui;
  // QCoreApplication keeps references to argc and argv for its whole life, and the
  // application outlives this library when the host unloads it, so both live on the heap.
  auto* argc = new int(1);
  auto** argv = new char* [2] { strdup("vantrel"), nullptr };
  auto* app = new QApplication(*argc, argv);
  app->setProperty(kFromLibraryProperty, true);
  return AppStatus::kReady;
}

bool ApplicationFromLibrary() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->property(kFromLibraryProperty).toBool();
}

void PinLibraryOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || !info.dli_fname) return;
  // The handle is kept on purpose: the library stays mapped.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace vnt::gui
