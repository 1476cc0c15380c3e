#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/pulse_event.h"

namespace vnt {

// Worker commands. The user interface stores one and then pulses the wake event.
enum WorkerCommand : int32_t {
  kCmdIdle = 0,
  kCmdSetDefaults = 2,
  kCmdGetTime = 3,
  kCmdRead = 4,
  kCmdClear = 5,
  kCmdAutoMode = 6,
  kCmdAutoModeLeft = 20,
  kCmdSearch = 53,
};

// What the last finished command achieved, for callers that wait on it (one-shot runs of
// the headless host). Scanner status codes are passed through unchanged.
inline constexpr int32_t kResultNone = INT32_MIN;
// Auto mode ended at once because no connection could be made.
inline constexpr int32_t kResultNotConnected = INT32_MIN + 1;
// The read succeeded but not every barcode reached every sink; nothing was cleared.
inline constexpr int32_t kResultIncomplete = INT32_MIN + 2;
// Every barcode was delivered, but the scanner could not be told to forget them.
inline constexpr int32_t kResultNotCleared = INT32_MIN + 3;

// The command, the wake event and the flags shared by the user-interface thread and the
// scanner worker. Each flag is one 32-bit integer, read and written whole; no lock ever
// covers a group of them. A producer writes its flags and the command, then pulses.
struct WorkerState {
  std::atomic<int32_t> command{kCmdIdle};
  PulseEvent wake;

  std::atomic<int32_t> connected{0};
  std::atomic<int32_t> auto_mode{0};
  std::atomic<int32_t> stop_request{0};
  std::atomic<int32_t> exit_request{0};
  std::atomic<int32_t> polling{0};
  std::atomic<int32_t> dialog_open{0};
  std::atomic<int32_t> settings_dialog_open{0};
  std::atomic<int32_t> startup_complete{0};
  std::atomic<int32_t> long_operation_abort{0};
  std::atomic<int32_t> auto_clear{0};

  // Count of commands the worker has finished, and the result of the last one.
  std::atomic<int32_t> finished{0};
  std::atomic<int32_t> last_result{kResultNone};
  // Barcodes delivered by the last download.
  std::atomic<int32_t> last_read_count{0};

  // Stores a command and pulses; returns whether the worker was waiting to take it.
  bool Signal(int32_t cmd);
  // Sets the stop or the exit request and cuts short a wait of the polling loop.
  void RequestStop();
  void RequestExit();
  // The polling loop's wait: sleeps `duration`, or less when the stop or exit request is
  // raised meanwhile.
  void Nap(std::chrono::milliseconds duration);
  // Wakes a Nap early (called after a request flag is set and after each command).
  void Nudge();
  // Waits until `finished` differs from `seen` or `timeout` passes; returns the count.
  int32_t AwaitFinished(int32_t seen, std::chrono::milliseconds timeout);

 private:
  std::mutex nap_mutex_;
  std::condition_variable nap_cv_;
  uint64_t nudges_ = 0;
};

}  // namespace vnt
