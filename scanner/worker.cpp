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
    // A command stored while the polling loop ran (search, a read after leaving auto mode)
    // would have lost its pulse; it runs now instead.
    while (command == kCmdAutoMode && state_.exit_request.load() != 1) {
      command = state_.command.load();
      if (command == kCmdAutoMode || command == kCmdAutoModeLeft || command == kCmdIdle) break;
      RunCommand(command);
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
  state_.last_result.store(result.status);
  Ui().SetScanButtons(kConnectedManual);
  Ui().SetMenuItemEnabled(kMenuScannerProperties, true);
  Ui().SetMenuItemEnabled(kMenuHostDriverSettings, true);
  Ui().SetLabel(UiLabel::kMode, Msg(4537, "CTS: Not Set"));
}

void ScannerWorker::Clear() {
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

  int32_t status = 0;
  while (state_.stop_request.load() == 0 && state_.exit_request.load() == 0) {
    state_.polling.store(1);
    if (scl_(&CommLibrary::sclGetCTS) == 1) {
      if (state_.dialog_open.load() == 1) {
        Ui().SetLabel(UiLabel::kMode, Msg(4466, "Data Available."));
      }
      DownloadResult result = Download(scl_, context_, hooks_.download);
      state_.last_read_count.store(result.count);
      status = result.status;
      if (result.status < 0) {
        // Nothing was read, so nothing may be cleared: the barcodes stay in the scanner for
        // the next pass, which waits as an idle pass does.
        Log("Data kept in the scanner: it could not be read.");
        state_.Nap(timings_.poll_interval);
        continue;
      }
      if (state_.auto_clear.load() == 1) {
        Log(Msg(4469, "Scanner Auto-Clear option Enabled."));
      } else {
        Log(Msg(4468, "Sending <Clear Data> Command To Scanner."));
        if (int32_t r = scl_(&CommLibrary::sclClearData)) Log(StatusMessage(r));
      }
      Log(Msg(4470, "Data reading completed successfully."));
      if (state_.dialog_open.load() == 1) Ui().SetLabel(UiLabel::kMode, Msg(4537, "CTS: Not Set"));
      continue;
    }
    state_.Nap(timings_.poll_interval);
  }
  boost.Restore();
  Log(Msg(4471, "Automatic Polling Stoped."));
  state_.polling.store(0);
  state_.last_result.store(status);
}

}  // namespace vnt
