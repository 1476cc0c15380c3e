#include "libs/gui_host/gui_application.h"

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
  auto** argv = new char*[2]{strdup("vantrel"), nullptr};
  new QApplication(*argc, argv);
  return AppStatus::kReady;
}

}  // namespace vnt::gui
