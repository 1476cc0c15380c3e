#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "events/script/host_services.h"
#include "events/script/script_error.h"
#include "events/script/value.h"

namespace vnt::script {

class Runtime;

// The scripting control: VBScript code added with AddCode, procedures called with Run.
// Every failing call returns false or nothing and leaves the error in Error(); a call that
// succeeds clears it. A call that runs longer than Timeout milliseconds is stopped and
// reported as kErrTimeout; a recursion too deep for the stack is error 28.
class ScriptControl {
 public:
  static constexpr int64_t kDefaultTimeoutMs = 10000;
  static constexpr int64_t kNoTimeout = -1;

  explicit ScriptControl(ScriptHost host = {});
  ~ScriptControl();
  ScriptControl(const ScriptControl&) = delete;
  ScriptControl& operator=(const ScriptControl&) = delete;

  // Only "VBScript" is known; anything else fails with error 5 and keeps the language.
  bool SetLanguage(std::string_view language);
  const std::string& language() const { return language_; }
  void SetAllowUI(bool allow);
  bool allow_ui() const { return allow_ui_; }
  void SetTimeout(int64_t ms);  // kNoTimeout (-1) for none
  int64_t timeout() const { return timeout_ms_; }

  // Parses the code, keeps its procedures and classes, and runs its top-level statements.
  bool AddCode(std::string_view code);
  // Calls a Sub or Function of the added code; its result (Empty for a Sub).
  std::optional<Value> Run(std::string_view procedure, std::span<const Value> args = {});
  // Evaluates an expression / runs statements at the global level.
  std::optional<Value> Eval(std::string_view expression);
  bool ExecuteStatement(std::string_view statement);
  // Forgets all code and variables; the settings stay.
  void Reset();

  // The error of the last call: number 0 when it succeeded.
  const ScriptError& Error() const { return error_; }
  void ClearError() { error_ = ScriptError{}; }

  Runtime& runtime() { return *runtime_; }

 private:
  template <typename F>
  bool Guard(F&& f);

  std::unique_ptr<Runtime> runtime_;
  std::string language_ = "VBScript";
  bool allow_ui_ = true;
  int64_t timeout_ms_ = kDefaultTimeoutMs;
  ScriptError error_;
};

// The value as CStr shows it, for printing a result: "" for Empty, "Null" for Null, the type
// name for objects and arrays.
std::string DisplayText(const Value& v);

// Registers the creatable objects: Scripting.Dictionary, Scripting.FileSystemObject,
// WScript.Shell, VBScript.RegExp.
void RegisterStandardObjects(Runtime& rt);

}  // namespace vnt::script
