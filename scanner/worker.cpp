#include "scanner/worker.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <mutex>

#include "diag/check_point.h"
#include "diag/crash_handler.h"
#include "resources/message_catalogue.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

constexpr ScanButtons kDisconnectOnly{false, true, false, false};
constexpr ScanButtons kConnectedManual{false, true, true, true};

// Raises the calling thread's scheduling priority for the polling loop where the system
// allows it (an unprivileged process may not lower its nice value); restores it after.
class PriorityBoost {
 public:
  void Raise() {
    if (raised_) return;
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    int before = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    if (setpriority(PRIO_PROCESS, tid, -10) == 0) {
      previous_ = before;
      raised_ = true;
    }
  }
  void Restore() {
    if (!raised_) return;
    setpriority(PRIO_PROCESS, static_cast<pid_t>(syscall(SYS_gettid)), previous_);
    raised_ = false;
  }

 private:
  bool raised_ = false;
  int previous_ = 0;
};

}  // namespace

ScannerWorker::ScannerWorker(CoreContext& context, SclCaller scl, Hooks hooks,
                             WorkerTimings timings)
    : context_(context),
      state_(context.worker),
      scl_(scl),
      hooks_(std::move(hooks)),
      timings_(timings) {}

ScannerWorker::~ScannerWorker() {
  if (thread_.joinable()) {
    state_.RequestExit();
    // A pulse reaches the worker only while it waits, so pulse until it has ended.
    std::unique_lock lock(ended_mutex_);
    while (!ended_) {
      state_.wake.Pulse();
      ended_cv_.wait_for(lock, milliseconds(5));
    }
    lock.unlock();
    thread_.join();
  }
}

void ScannerWorker::Start() {
  state_.auto_mode.store(0);
  state_.stop_request.store(0);
  state_.exit_request.store(0);
  {
    std::lock_guard lock(ended_mutex_);
    ended_ = false;
  }
  thread_ = std::thread([this] { Main(); });
  state_.connected.store(0);
  state_.command.store(kCmdIdle);
}

void ScannerWorker::MarkEnded() {
  std::lock_guard lock(ended_mutex_);
  ended_ = true;
  ended_cv_.notify_all();
}

bool ScannerWorker::Join(milliseconds timeout) {
  {
    std::unique_lock lock(ended_mutex_);
    if (!ended_cv_.wait_for(lock, timeout, [this] { return ended_; })) return false;
  }
  if (thread_.joinable()) thread_.join();
  return true;
}

void ScannerWorker::Abandon() {
  if (thread_.joinable()) thread_.detach();
}

bool ScannerWorker::Running() const {
  std::lock_guard lock(ended_mutex_);
  return !ended_;
}

void ScannerWorker::Log(std::string_view line) {
  Ui().StatusLog(line);
}

void ScannerWorker::Main() {
  // This thread's own signal stack, so that a stack overflow here is reported too.
  diag::InstallCrashHandlerForThread();
  pthread_setname_np(pthread_self(), "scanner-worker");
  VNT_CHECK_POINT();
  for (;;) {
    // An exit requested while a command ran finds the worker here, its pulse long gone.
    if (state_.exit_request.load() == 1) break;
    state_.wake.Wait();
    if (state_.exit_request.load() == 1) break;
    int32_t command = state_.command.load();
    RunCommand(command);
    // A command stored while the polling loop ran lost its pulse. Only the search runs
    // now; any other (a read, a clear) was given for a scanner state that has passed, and
    // a stale clear would erase barcodes stored since, so it is dropped and said.
    if (command == kCmdAutoMode && state_.exit_request.load() != 1) {
      command = state_.command.load();
      if (command == kCmdSearch) {
        RunCommand(command);
      } else if (command != kCmdAutoMode && command != kCmdAutoModeLeft && command != kCmdIdle) {
        Log("Command " + std::to_string(command) + " given while polling was not run.");
        state_.command.store(kCmdIdle);
      }
    }
    if (state_.exit_request.load() == 1) break;
  }
  VNT_CHECK_POINT();
  Shutdown();
  MarkEnded();
}

void ScannerWorker::Shutdown() {
  scl_(&CommLibrary::sclPowerDown);
  hooks_.download.Sleep(timings_.power_down_settle);
  scl_(&CommLibrary::sclRestore);
}

void ScannerWorker::RunCommand(int32_t command) {
  VNT_CHECK_POINT();
  switch (command) {
    case kCmdRead:
      ManualRead();
      break;
    case kCmdClear:
      Clear();
      break;
    case kCmdSetDefaults:
      SetDefaults();
      break;
    case kCmdGetTime:
      GetTime();
      break;
    case kCmdAutoMode:
      AutoMode();
      break;
    case kCmdSearch:
      if (hooks_.search) {
        hooks_.search();
      } else {
        Log("Scanner search is not available in this build.");
      }
      state_.last_result.store(0);
      break;
    default:
      return;  // idle, auto mode left, unknown: nothing ran
  }
  state_.finished.fetch_add(1);
  state_.Nudge();
}

void ScannerWorker::ManualRead() {
  DownloadResult result = Download(scl_, context_, hooks_.download);
  state_.last_read_count.store(result.count);
  int32_t status = result.status;
  if (status == 0 && !result.Complete()) status = kResultIncomplete;
  // A scanner set to clear itself after a download forgets a read only once every barcode
  // of it has been delivered.
  if (status == 0 && result.count > 0 && state_.auto_clear.load() == 1) {
    if (ForgetDeliveredRead() != 0) status = kResultNotCleared;
  }
  state_.last_result.store(status);
  Ui().SetScanButtons(kConnectedManual);
  Ui().SetMenuItemEnabled(kMenuScannerProperties, true);
  Ui().SetMenuItemEnabled(kMenuHostDriverSettings, true);
  Ui().SetLabel(UiLabel::kMode, Msg(4537, "CTS: Not Set"));
}

void ScannerWorker::Clear() {
  // A renewed contact closes the last read, so the clear erases everything stored, not
  // only what that read carried.
  scl_(&CommLibrary::sclInterrogate);
  int32_t r = scl_(&CommLibrary::sclClearData);
  if (r != 0) {
    Ui().SetScanButtons(kConnectedManual);
    Log(StatusMessage(r));
  } else {
    Log(Msg(4460, "Data Cleared Successfully."));
  }
  Ui().SetScanButtons(kConnectedManual);
  state_.last_result.store(r);
}

void ScannerWorker::SetDefaults() {
  if (hooks_.editor_items_enabled) hooks_.editor_items_enabled(false);
  hooks_.download.Sleep(timings_.settle);
  scl_(&CommLibrary::sclWakeUp);
  int32_t r = scl_(&CommLibrary::sclSetDefaults);
  if (r != 0) {
    Ui().MessageBox(StatusMessage(r), "ERROR!", kMbOk | kMbIconError | kMbSystemModal);
  } else {
    Ui().MessageBox(Msg(4457, "Operation Completed Successfully!") + "-" +
                        Msg(4458, "Default Settings Loaded."),
                    "OK!", kMbOk | kMbIconInformation | kMbSystemModal);
    if (hooks_.editor_reload) hooks_.editor_reload();
  }
  if (hooks_.editor_items_enabled) hooks_.editor_items_enabled(true);
  state_.last_result.store(r);
}

std::string ScannerTimeText(const unsigned char clock[6]) {
  int hour = clock[2];
  const char* half = hour < 12 ? "AM" : "PM";
  int shown = hour % 12 == 0 ? 12 : hour % 12;
  char text[96];
  std::snprintf(text, sizeof text, "Scanner Time: %d:%02d:%02d %s %d/%d/%02d", shown, clock[1],
                clock[0], half, clock[4], clock[3], clock[5]);
  return text;
}

void ScannerWorker::GetTime() {
  hooks_.download.Sleep(timings_.settle);
  scl_(&CommLibrary::sclWakeUp);
  std::array<unsigned char, SCL_CLOCK_SIZE> clock{};
  int32_t r = scl_(&CommLibrary::sclGetTime, clock.data());
  if (r != 0) {
    Ui().MessageBox(StatusMessage(r), "ERROR!", kMbOk | kMbIconError | kMbSystemModal);
  } else {
    scl_(&CommLibrary::sclPowerDown);
    Ui().MessageBox(ScannerTimeText(clock.data()), "Report",
                    kMbOk | kMbIconInformation | kMbSystemModal);
  }
  state_.last_result.store(r);
}

void ScannerWorker::AutoMode() {
  PriorityBoost boost;
  boost.Raise();
  Log(Msg(4464, "Entering Auto Mode ..."));
  if (state_.dialog_open.load() == 1 && state_.connected.load() == 0) {
    if (hooks_.connect) {
      hooks_.connect();
    } else {
      Ui().RequestConnect();
    }
  }
  hooks_.download.Sleep(timings_.auto_connect_settle);
  if (state_.connected.load() == 0) {
    boost.Restore();
    state_.last_result.store(kResultNotConnected);
    return;
  }
  Ui().SetScanButtons(kDisconnectOnly);
  if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, Msg(4465, "Auto Mode"));

  scl_(&CommLibrary::sclWakeUp);
  hooks_.download.Sleep(timings_.wake_settle);
  if (scl_(&CommLibrary::sclGetCTS) != 1) scl_(&CommLibrary::sclPowerDown);

  std::chrono::milliseconds backoff = timings_.poll_interval;
  state_.last_result.store(0);
  while (!StopRequested()) {
    state_.polling.store(1);
    const int32_t cts = scl_(&CommLibrary::sclGetCTS);
    if (cts < 0) {
      // The line hung up, or the scanner does not answer: open the link again.
      if (!RestoreLink(cts)) break;
      continue;
    }
    if (cts == 1) {
      if (AutoDownload()) {
        backoff = timings_.poll_interval;
        continue;
      }
      // The barcodes stayed in the scanner: wait longer each time before reading again,
      // so that a sink that keeps failing is not handed the same barcode twice a second.
      state_.Nap(backoff);
      backoff = std::min(backoff * 2, timings_.max_retry_pause);
      continue;
    }
    state_.Nap(timings_.poll_interval);
  }
  boost.Restore();
  Log(Msg(4471, "Automatic Polling Stoped."));
  state_.polling.store(0);
}

bool ScannerWorker::StopRequested() const {
  return state_.stop_request.load() != 0 || state_.exit_request.load() != 0;
}

bool ScannerWorker::AutoDownload() {
  if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, Msg(4466, "Data Available."));
  DownloadResult result = Download(scl_, context_, hooks_.download);
  state_.last_read_count.store(result.count);
  if (result.status < 0) {
    // Nothing was read, so nothing may be cleared: the barcodes stay in the scanner.
    Log("Data kept in the scanner: it could not be read.");
    state_.last_result.store(result.status);
    return false;
  }
  if (!result.Complete()) {
    state_.last_result.store(kResultIncomplete);
    return false;
  }
  if (result.count > 0) {
    if (state_.auto_clear.load() == 1) {
      Log(Msg(4469, "Scanner Auto-Clear option Enabled."));
    } else {
      Log(Msg(4468, "Sending <Clear Data> Command To Scanner."));
    }
    if (ForgetDeliveredRead() != 0) {
      state_.last_result.store(kResultNotCleared);
      return false;
    }
  }
  Log(Msg(4470, "Data reading completed successfully."));
  if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, Msg(4537, "CTS: Not Set"));
  state_.last_result.store(0);
  return true;
}

int32_t ScannerWorker::ForgetDeliveredRead() {
  // Right after a read the library's clear forgets exactly what that read carried, and a
  // repeated request forgets nothing more, so a clear whose answer was lost may be sent
  // again safely. No new download starts before the clear has worked: it would deliver
  // the same barcodes a second time.
  std::chrono::milliseconds pause = timings_.retry_pause;
  int32_t r = scl_(&CommLibrary::sclClearData);
  while (r != 0) {
    Log(StatusMessage(r));
    if (r == SCL_GENERAL_ERROR) {
      // The scanner no longer knows the read (it was cleared or restarted meanwhile).
      Log("The scanner refused to forget the read; its barcodes stay in it.");
      return r;
    }
    if (StopRequested() || state_.auto_mode.load() != 1) {
      Log("Data kept in the scanner: it could not be cleared.");
      return r;
    }
    Log("Clearing again in " + std::to_string(pause.count()) + " ms.");
    state_.Nap(pause);
    if (StopRequested()) return r;
    pause = std::min(pause * 2, timings_.max_retry_pause);
    r = scl_(&CommLibrary::sclClearData);
  }
  return 0;
}

bool ScannerWorker::RestoreLink(int32_t status) {
  Log("Connection to the scanner lost: " + StatusMessage(status));
  if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, "Connection lost.");
  std::chrono::milliseconds pause = timings_.retry_pause;
  for (;;) {
    state_.Nap(pause);
    if (StopRequested()) return false;
    pause = std::min(pause * 2, timings_.max_retry_pause);
    scl_(&CommLibrary::sclRestore);
    const SettingsStore& settings = context_.settings;
    if (scl_(&CommLibrary::sclInit, settings.StoredPortArgument(), settings.StoredBaudRate()) != 0) {
      continue;
    }
    scl_(&CommLibrary::sclWakeUp);
    if (scl_(&CommLibrary::sclGetCTS) < 0) continue;
    Log("Connection to the scanner restored.");
    if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, Msg(4465, "Auto Mode"));
    return true;
  }
}

}  // namespace vnt
