#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/ui_port.h"
#include "scanner/download.h"
#include "scanner/scl_caller.h"
#include "scanner/worker_state.h"

namespace vnt {

// The ScannerWorker: one long-lived thread that sleeps on the wake event and runs the
// command it finds when a pulse releases it: manual read (4), clear (5), auto mode with its
// polling loop (6), set defaults (2), get time (3) and the scanner search (53). Every
// library call of these commands is made here; the user-interface thread only stores a
// command and pulses.
class ScannerWorker {
 public:
  // Work that belongs to windows or to later parts of the program. An empty hook is
  // skipped, except where noted.
  struct Hooks {
    DownloadHooks download = StandardDownloadHooks();
    // The main dialog's Connect, run on the user-interface thread; returns when done.
    std::function<void()> connect = [] { Ui().RequestConnect(); };
    // Command 53; when empty the worker says the search is not available.
    std::function<void()> search;
    // The property editor around set defaults: its items disabled (false) and enabled
    // (true) again, and its parameters reloaded after a successful reset.
    std::function<void(bool)> editor_items_enabled;
    std::function<void()> editor_reload;
  };

  ScannerWorker(WorkerState& state, SclCaller scl, Hooks hooks);
  ~ScannerWorker();
  ScannerWorker(const ScannerWorker&) = delete;
  ScannerWorker& operator=(const ScannerWorker&) = delete;

  // Clears the auto-mode flag and both requests, starts the thread, then clears the
  // connected flag and the command.
  void Start();
  // Waits up to `timeout` for the thread to end; true when it has ended (and is joined).
  bool Join(std::chrono::milliseconds timeout);
  // Leaves a thread that did not end to the end of the process.
  void Abandon();
  bool Running() const;

 private:
  void Main();
  void RunCommand(int32_t command);
  void ManualRead();
  void Clear();
  void SetDefaults();
  void GetTime();
  void AutoMode();
  void Shutdown();

  WorkerState& state_;
  SclCaller scl_;
  Hooks hooks_;
  std::thread thread_;
  std::atomic<bool> ended_{true};
};

// "Scanner Time: h:mm:ss AM|PM m/d/yy" for a clock buffer (seconds, minutes, hours 0-23,
// day, month, year of century), on a 12-hour clock where hour 0 shows as 12.
std::string ScannerTimeText(const unsigned char clock[6]);

// The process-wide worker, once the host has created it.
void SetProcessWorker(ScannerWorker* worker);
ScannerWorker* ProcessWorker();

}  // namespace vnt
