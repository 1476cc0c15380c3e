#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/core_context.h"
#include "core/worker_state.h"
#include "scanner/download.h"
#include "scanner/scl_caller.h"

namespace vnt {

// The worker's pauses: the settling time before set defaults and get time (500 ms), after
// the connect of auto mode (10 ms), after waking the scanner for polling (300 ms), the
// poll interval (500 ms, cut short by a stop or exit request) and the pause between power
// down and closing the port at the end (50 ms).
struct WorkerTimings {
  std::chrono::milliseconds settle{500};
  std::chrono::milliseconds auto_connect_settle{10};
  std::chrono::milliseconds wake_settle{300};
  std::chrono::milliseconds poll_interval{500};
  std::chrono::milliseconds power_down_settle{50};
  // The first pause before a failed clear is tried again, and before the lost link is
  // opened again; each following pause doubles, up to the maximum.
  std::chrono::milliseconds retry_pause{500};
  std::chrono::milliseconds max_retry_pause{8000};
};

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
    // What a download hands its work to; the host wires the read events and the sinks.
    DownloadHooks download;
    // The main dialog's Connect, run on the user-interface thread; returns when done. When
    // empty, the UI port's RequestConnect.
    std::function<void()> connect;
    // Command 53; when empty the worker says the search is not available.
    std::function<void()> search;
    // The property editor around set defaults: its items disabled (false) and enabled
    // (true) again, and its parameters reloaded after a successful reset.
    std::function<void(bool)> editor_items_enabled;
    std::function<void()> editor_reload;
  };

  ScannerWorker(CoreContext& context, SclCaller scl, Hooks hooks, WorkerTimings timings = {});
  ~ScannerWorker();
  ScannerWorker(const ScannerWorker&) = delete;
  ScannerWorker& operator=(const ScannerWorker&) = delete;

  // Clears the auto-mode flag and both requests, starts the thread, then clears the
  // connected flag and the command.
  void Start();
  // Waits up to `timeout` for the thread to end; true when it has ended (and is joined).
  // The wait ends the moment the thread does.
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
  // One pass of the polling loop that found data: download, then the clear. Returns
  // whether every barcode was delivered and forgotten (false: the next read waits).
  bool AutoDownload();
  // Tells the scanner to forget the read just delivered; a refusal is tried again, alone,
  // with a growing pause, until it works or polling is to stop. Returns the last status.
  int32_t ForgetDeliveredRead();
  // Auto mode found the link broken: says so, then opens it again with a growing pause
  // until the scanner answers or polling is to stop. Returns whether it answers.
  bool RestoreLink(int32_t status);
  bool StopRequested() const;
  void Shutdown();
  void MarkEnded();
  void Log(std::string_view line);
  UiPort& Ui() { return context_.Ui(); }

  CoreContext& context_;
  WorkerState& state_;
  SclCaller scl_;
  Hooks hooks_;
  WorkerTimings timings_;
  std::thread thread_;
  mutable std::mutex ended_mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = true;
};

// "Scanner Time: h:mm:ss AM|PM m/d/yy" for a clock buffer (seconds, minutes, hours 0-23,
// day, month, year of century), on a 12-hour clock where hour 0 shows as 12.
std::string ScannerTimeText(const unsigned char clock[6]);

}  // namespace vnt
