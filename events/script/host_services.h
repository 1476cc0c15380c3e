#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vnt::script {

// Message boxes of a script (MsgBox, InputBox, WScript.Shell's Popup). The host answers
// them: a desktop shows a dialog, the headless host prints and answers as configured.
class ScriptUi {
 public:
  virtual ~ScriptUi() = default;
  // Returns the button chosen: vbOK 1, vbCancel 2, vbAbort 3, vbRetry 4, vbIgnore 5,
  // vbYes 6, vbNo 7.
  virtual int MessageBox(const std::string& text, int buttons, const std::string& title) = 0;
  // The text entered, or nothing when the box was cancelled.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& default_text) = 0;
  // Like MessageBox, closed by itself after `seconds` (0: never); -1 when it timed out.
  virtual int Popup(const std::string& text, int seconds, const std::string& title, int type) = 0;
};

// A process started by WScript.Shell's Exec.
class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  virtual bool Finished() = 0;   // Status: 0 running, 1 finished
  virtual int ExitCode() = 0;    // 0 until finished
  virtual int ProcessId() = 0;
  virtual void Terminate() = 0;
  // The next piece of its standard output or error; empty at end of stream. Blocks until
  // the process writes or closes the stream.
  virtual std::string ReadOutput(bool standard_error) = 0;
  virtual void WriteInput(const std::string& text) = 0;
  virtual void CloseInput() = 0;
};

// Starts programs for WScript.Shell's Run and Exec.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs a command line; `window_style` 0 hides it. With `wait`, returns its exit code when it
  // ends, else 0. Returns -1 when it could not be started.
  virtual int Run(const std::string& command_line, int window_style, bool wait) = 0;
  // Starts a command line with pipes on its standard streams; null when it cannot start.
  virtual std::unique_ptr<RunningProcess> Exec(const std::string& command_line) = 0;
};

// A process runner on posix_spawn: the command line is split into words like a POSIX shell
// (no expansion) and the program searched along PATH.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner();

// What the objects that reach the outside world use. Every member may be left empty; the
// defaults are described on each.
struct ScriptHost {
  // MsgBox, InputBox, Popup. Null: MsgBox answers vbOK, InputBox "", Popup -1, showing nothing.
  ScriptUi* ui = nullptr;
  // Run and Exec. Null: MakePosixProcessRunner().
  ProcessRunner* processes = nullptr;
  // AppActivate: true when a window with the title (exact, else prefix, else suffix) was
  // brought to the front. Empty: no window is ever found (False).
  std::function<bool(const std::string& title)> activate_window;
  // SendKeys in our key language. Empty, or returning false: error 5.
  std::function<bool(const std::string& keys, bool wait)> send_keys;
  // RegRead/RegWrite/RegDelete on a full key path ("HKCU\Software\X\Value", a trailing '\'
  // names the key itself). Empty functions raise the error a missing key raises.
  std::function<std::optional<std::string>(const std::string& path)> reg_read;
  std::function<bool(const std::string& path, const std::string& value, const std::string& type)>
      reg_write;
  std::function<bool(const std::string& path)> reg_delete;
  // Turns a path as the script writes it ("C:\Data\x.txt") into a path of this system.
  // Empty: every '\' becomes '/'.
  std::function<std::string(const std::string& path)> map_path;
};

}  // namespace vnt::script
