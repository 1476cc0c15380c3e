/*
 * Puts the scripting control on top of a Runtime it owns. The constructor registers the creatable
 * objects and pushes the default timeout into the runtime. Each call that runs script code goes
 * through Guard, which clears the last error, runs the call, and turns a ScriptException or an
 * allocation failure into the ScriptError that Error() reports. Settings are stored both here and
 * in the runtime, so the getters never ask the runtime.
 */
#include "events/script/script_control.h"

#include "events/script/dictionary.h"
#include "events/script/file_system.h"
#include "events/script/interpreter.h"
#include "events/script/reg_exp.h"
#include "events/script/shell.h"

namespace vnt::script {

void RegisterStandardObjects(Runtime& rt) {
  rt.RegisterObject("Scripting.Dictionary", [](Runtime&) { return NewDictionary(); });
  rt.RegisterObject("Scripting.FileSystemObject", [](Runtime&) { return NewFileSystemObject(); });
  rt.RegisterObject("WScript.Shell", [](Runtime&) { return NewShell(); });
  rt.RegisterObject("VBScript.RegExp", [](Runtime&) { return NewRegExp(); });
}

ScriptControl::ScriptControl(ScriptHost host) : runtime_(std::make_unique<Runtime>(std::move(host))) {
  RegisterStandardObjects(*runtime_);
  runtime_->SetTimeout(timeout_ms_);
}

ScriptControl::~ScriptControl() = default;

// The error is reset first, so a successful call leaves number 0. bad_alloc and length_error (a
// string or vector grown past its limit) both become error 7 with the runtime source. Any other
// exception passes through to the caller.
template <typename F>
bool ScriptControl::Guard(F&& f) {
  error_ = ScriptError{};
  try {
    f();
    return true;
  } catch (ScriptException& e) {
    error_ = std::move(e.error);
  } catch (std::bad_alloc&) {
    error_.number = kErrOutOfMemory;
    error_.description = std::string(ErrorText(kErrOutOfMemory));
    error_.source = std::string(kRuntimeErrorSource);
  } catch (std::length_error&) {
    error_.number = kErrOutOfMemory;
    error_.description = std::string(ErrorText(kErrOutOfMemory));
    error_.source = std::string(kRuntimeErrorSource);
  }
  return false;
}

bool ScriptControl::SetLanguage(std::string_view language) {
  return Guard([&] {
    // The comparison ignores case, so "vbscript" is accepted but stored as "VBScript". On failure
    // language_ keeps its old value.
    if (!EqualsNoCase(language, "VBScript")) ThrowError(kErrInvalidCall, std::string(language));
    language_ = "VBScript";
  });
}

void ScriptControl::SetAllowUI(bool allow) {
  allow_ui_ = allow;
  runtime_->SetAllowUi(allow);
}

void ScriptControl::SetTimeout(int64_t ms) {
  timeout_ms_ = ms;
  runtime_->SetTimeout(ms);
}

bool ScriptControl::AddCode(std::string_view code) {
  return Guard([&] { runtime_->AddCode(code); });
}

std::optional<Value> ScriptControl::Run(std::string_view procedure, std::span<const Value> args) {
  Value result;
  bool ok = Guard([&] {
    // The span is const, so the arguments are copied into a vector for the runtime's Run.
    std::vector<Value> copy(args.begin(), args.end());
    result = runtime_->Run(procedure, copy);
  });
  if (!ok) return std::nullopt;
  return result;
}

std::optional<Value> ScriptControl::Eval(std::string_view expression) {
  Value result;
  bool ok = Guard([&] { result = runtime_->EvalGlobal(expression); });
  if (!ok) return std::nullopt;
  return result;
}

bool ScriptControl::ExecuteStatement(std::string_view statement) {
  // A statement takes the same AddCode path as whole code, so it runs at the global level and may
  // define procedures too.
  return Guard([&] { runtime_->AddCode(statement); });
}

// Not wrapped in Guard, so an exception from the runtime's Reset reaches the caller; only after a
// normal return is the error cleared.
void ScriptControl::Reset() {
  runtime_->Reset();
  error_ = ScriptError{};
}

std::string DisplayText(const Value& value) {
  // The value is dereferenced first, so the switch sees the type of the value held rather than a
  // reference.
  const Value& v = value.Deref();
  switch (v.type()) {
    case Type::kNull: return "Null";
    case Type::kObject:
    case Type::kArray: return TypeNameOf(v);
    default: return ToStr(v);
  }
}

}  // namespace vnt::script
