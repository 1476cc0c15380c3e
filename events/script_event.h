#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "events/script/host_services.h"

namespace vnt {

class CoreContext;

// The "run a script" read action: a function of a VBScript file run through the scripting
// control "MSScriptControl.ScriptControl", reached by late binding (objects by ProgID,
// members by name) as the program reaches any automation object. Runs on the worker.
class ScriptEventRunner {
 public:
  // `host` gives the scripts their message boxes, processes, windows and keys.
  // `on_control_missing` runs when the control cannot be created (the post-read action is
  // switched off until the settings are loaded again).
  ScriptEventRunner(CoreContext& context, script::ScriptHost host,
                    std::function<void()> on_control_missing);
  ~ScriptEventRunner();
  ScriptEventRunner(const ScriptEventRunner&) = delete;
  ScriptEventRunner& operator=(const ScriptEventRunner&) = delete;

  // 0 when no file exists at `path` (said in a box), 1 otherwise, whatever the script did:
  // its failures are shown as the binding's reports. The text of a file is read once and
  // kept while the same path is run again.
  int Run(const std::string& path, const std::string& function);

  // Whether a failure was reported since the control was last created. A new control
  // clears it, so one failed script does not make later runs see the control as missing.
  bool ErrorFlag() const { return error_flag_; }

 private:
  // Shows a binding failure in a box and raises the error flag.
  void Report(int32_t code, const std::string& message, const std::string& member,
              const std::string& details);

  CoreContext& context_;
  script::ScriptHost host_;
  std::function<void()> on_control_missing_;
  std::mutex mutex_;
  std::string loaded_path_;
  std::string loaded_text_;
  bool error_flag_ = false;
};

// A script's message boxes through the program's UI port: MsgBox and Popup as message
// boxes, InputBox answered with its default text (the port has no text entry).
std::unique_ptr<script::ScriptUi> MakeUiPortScriptUi(CoreContext& context);

}  // namespace vnt
