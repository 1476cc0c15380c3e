#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vnt {

class CoreContext;
class SettingsStore;

// Action types of a read event.
enum ReadEventType : int32_t {
  kEventNone = 0,
  kEventScript = 1,
  kEventCommand = 2,
  kEventActivateWindow = 3,
};

// The moment of a read an action belongs to, and its settings-key prefix.
enum class ReadMoment { kPre, kPost };
std::string_view ReadEventPrefix(ReadMoment moment);  // "PRE" or "PST"

// One pre-read or post-read action: a type and the texts of that type. Only the texts of
// the configured type are loaded; the others keep what they held.
struct ReadEvent {
  static constexpr size_t kTextCapacity = 1024;  // texts hold at most 1023 characters

  int32_t type = kEventNone;
  std::string script_file = "NONE";         // VBSFILE
  std::string script_function = "Startvb";  // VBSFUNC
  std::string command;                      // OPSYSCOMMAND
  std::string wait_flag;                    // OPSYSFOLDER: "0" do not wait, else wait
  std::string visible_flag;                 // OPSYSPARMS: "0" hidden, else visible
  std::string window_title;                 // ACTIVATEWIN

  bool operator==(const ReadEvent&) const = default;
};

// Window show states the command action passes on.
inline constexpr int kShowHidden = 0;
inline constexpr int kShowNormal = 5;
// Wait time meaning "until the process ends".
inline constexpr int kWaitInfinite = -1;

// Starts a command line as a new process and waits for it up to `wait_ms` (kWaitInfinite:
// until it ends); returns its exit code (see RunProcess for the other results). A failed
// start is not reported. A hidden process shows nothing on our terminal: its standard
// streams are /dev/null.
int RunCommandEvent(std::string_view command_line, int show_state, int wait_ms);

// Action runners that arrive with other parts of the program; the host installs them. An
// empty runner means the action type is not available in this build.
struct ReadEventRunners {
  // Runs a function of a script file; 0 when the file does not exist.
  std::function<int(const std::string& path, const std::string& function)> script;
  // Brings the window with exactly this title to the front; non-zero when found.
  std::function<int(const std::string& title)> activate_window;
};

// The pre-read and post-read actions of the program. Loaded and replaced on the
// user-interface thread, run on the worker; each action is replaced whole, so the worker
// sees either the old or the new one, never a mix.
class ReadEvents {
 public:
  explicit ReadEvents(CoreContext& context);
  ReadEvents(const ReadEvents&) = delete;
  ReadEvents& operator=(const ReadEvents&) = delete;

  // Reads <prefix>EVENT for both moments, then the texts of each configured type with
  // their defaults. Only the texts of the configured type are read; the others keep what
  // they held.
  void Load(const SettingsStore& settings);
  // A copy of the current action of a moment.
  ReadEvent Current(ReadMoment moment) const;
  // Replaces one action (the event editor after a save; the script runner's failure path).
  void Set(ReadMoment moment, const ReadEvent& event);
  void SetRunners(ReadEventRunners runners);
  ReadEventRunners Runners() const;

  // Runs the action of a moment on the calling thread (the worker, inside a read): type 1
  // the script (a failed run logs "Error Executing VBScript:"), type 2 the command (shown
  // unless the visibility flag starts with "0"; waited for unless the wait flag starts
  // with "0", else for 1 ms), type 3 the window activation; 0 and unknown types nothing.
  void Run(ReadMoment moment);

 private:
  CoreContext& context_;
  mutable std::mutex mutex_;
  ReadEvent events_[2];
  ReadEventRunners runners_;
};

}  // namespace vnt
