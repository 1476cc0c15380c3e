#pragma once

#include <atomic>
#include <cstdint>

#include "core/fatal_exit.h"
#include "core/settings_store.h"
#include "core/sink_switches.h"
#include "core/ui_port.h"
#include "core/worker_state.h"

namespace vnt {

// The state the whole core shares, one object per process, passed down by reference to
// every subsystem that needs it (there is no process-wide accessor). The host owns it
// together with the subsystem services built on it (host/host_core.h).
//
// Threads: `settings` is read by both threads (every read goes to the file); `worker` and
// `switches` are atomics written by the user-interface thread and read by the worker; the
// UI port is installed by the front end before the worker starts and removed after it has
// ended.
class CoreContext {
 public:
  CoreContext() = default;
  CoreContext(const CoreContext&) = delete;
  CoreContext& operator=(const CoreContext&) = delete;

  SettingsStore settings;
  WorkerState worker;
  DeliverySwitches switches;
  FatalExit fatal_exit;

  // The front end's port; a silent one until a front end installs its own.
  UiPort& Ui() const { return *ui_.load(std::memory_order_acquire); }
  // Installs a port (nullptr restores the silent one). The caller keeps ownership.
  void SetUi(UiPort* port) { ui_.store(port ? port : &silent_, std::memory_order_release); }

 private:
  SilentUiPort silent_;
  std::atomic<UiPort*> ui_{&silent_};
};

}  // namespace vnt
