/*
 * Holds the pre-read and post-read actions as two ReadEvent slots behind one mutex, fills them
 * from the settings store and runs one of them on the calling thread. Load and Run both copy what
 * they need under the lock and do the slow work (settings reads, scripts, processes) outside it,
 * so the user-interface thread and the worker never wait on each other for long. Script and window
 * actions go through runners installed by SetRunners; the command action is started directly
 * through RunCommandEvent.
 */
#include "events/read_event.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/core_context.h"
#include "platform/process.h"

namespace vnt {
namespace {

// Index into events_: kPre is slot 0, kPost slot 1, the same order as the moments array in Load.
int Slot(ReadMoment moment) {
  return moment == ReadMoment::kPre ? 0 : 1;
}

// Reads only the texts of event.type, so fields of other types keep what the copied event held. An
// unknown type reads nothing.
void LoadTexts(const SettingsStore& settings, ReadMoment moment, ReadEvent& event) {
  const std::string_view prefix = ReadEventPrefix(moment);
  switch (event.type) {
    case kEventScript:
      event.script_file = settings.ReadEvent(prefix, keys::kEventVbsFile);
      event.script_function = settings.ReadEvent(prefix, keys::kEventVbsFunc);
      break;
    case kEventCommand:
      event.command = settings.ReadEvent(prefix, keys::kEventOpSysCommand);
      event.wait_flag = settings.ReadEvent(prefix, keys::kEventOpSysFolder);
      event.visible_flag = settings.ReadEvent(prefix, keys::kEventOpSysParms);
      break;
    case kEventActivateWindow:
      event.window_title = settings.ReadEvent(prefix, keys::kEventActivateWin);
      break;
    default:
      break;
  }
}

// Logged rather than raised: a read goes on even when its action cannot run.
void NotAvailable(UiPort& ui, int32_t type, const char* what) {
  ui.StatusLog("Read action type " + std::to_string(type) + " (" + what +
                 ") is not available in this build.");
}

}  // namespace

std::string_view ReadEventPrefix(ReadMoment moment) {
  return moment == ReadMoment::kPre ? keys::kPreReadPrefix : keys::kPostReadPrefix;
}

ReadEvents::ReadEvents(CoreContext& context) : context_(context) {}

void ReadEvents::Load(const SettingsStore& settings) {
  // Starts from copies of the current actions so that texts of types not configured now survive a
  // reload; the settings are read without the lock held.
  ReadEvent loaded[2];
  {
    std::lock_guard lock(mutex_);
    loaded[0] = events_[0];
    loaded[1] = events_[1];
  }
  const ReadMoment moments[2] = {ReadMoment::kPre, ReadMoment::kPost};
  for (int i = 0; i < 2; ++i) {
    // All types are set before any texts are read, because LoadTexts picks the keys to read from
    // event.type.
    loaded[i].type = settings.ReadEvent(ReadEventPrefix(moments[i]), keys::kEventType);
  }
  for (int i = 0; i < 2; ++i) LoadTexts(settings, moments[i], loaded[i]);
  // Both slots are replaced under one lock, so Current and Run never see a half-written event.
  std::lock_guard lock(mutex_);
  events_[0] = std::move(loaded[0]);
  events_[1] = std::move(loaded[1]);
}

ReadEvent ReadEvents::Current(ReadMoment moment) const {
  std::lock_guard lock(mutex_);
  return events_[Slot(moment)];
}

void ReadEvents::Set(ReadMoment moment, const ReadEvent& event) {
  std::lock_guard lock(mutex_);
  events_[Slot(moment)] = event;
}

int RunCommandEvent(std::string_view command_line, int show_state, int wait_ms) {
  std::optional<std::chrono::milliseconds> wait;
  // A negative wait (kWaitInfinite) leaves the optional empty, which is how "until the process
  // ends" is passed on; any show state other than kShowHidden starts the process visible.
  if (wait_ms >= 0) wait = std::chrono::milliseconds(wait_ms);
  return RunProcess(command_line, show_state != kShowHidden, wait);
}

void ReadEvents::SetRunners(ReadEventRunners runners) {
  std::lock_guard lock(mutex_);
  runners_ = std::move(runners);
}

ReadEventRunners ReadEvents::Runners() const {
  std::lock_guard lock(mutex_);
  return runners_;
}

void ReadEvents::Run(ReadMoment moment) {
  ReadEvent event;
  ReadEventRunners runners;
  {
    // Copied under the lock and run after it is released: a script or a waited-for command can
    // take long, and holding mutex_ would block Set and Load on the user-interface thread.
    std::lock_guard lock(mutex_);
    event = events_[Slot(moment)];
    runners = runners_;
  }
  UiPort& ui = context_.Ui();
  switch (event.type) {
    case kEventScript:
      if (!runners.script) {
        NotAvailable(ui, event.type, "run a script");
      } else if (runners.script(event.script_file, event.script_function) == 0) {
        ui.StatusLog("Error Executing VBScript:");
      }
      break;
    case kEventCommand: {
      // An empty flag does not start with '0', so empty flags mean visible and waited for without
      // limit; wait flag "0" gives a 1 ms wait.
      int show = event.visible_flag.starts_with('0') ? kShowHidden : kShowNormal;
      int wait = event.wait_flag.starts_with('0') ? 1 : kWaitInfinite;
      // The exit code is not used; a failed start goes unreported.
      RunCommandEvent(event.command, show, wait);
      break;
    }
    case kEventActivateWindow:
      if (!runners.activate_window) {
        NotAvailable(ui, event.type, "activate a window");
      } else {
        // The result is not used, so a title that matches no window is silent.
        runners.activate_window(event.window_title);
      }
      break;
    default:
      break;
  }
}

}  // namespace vnt
