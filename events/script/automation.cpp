/*
 * Gives a COM-style host late-bound access to the script engine: creating objects by ProgID,
 * calling their members by name, and formatting failures as COM error reports. A member name is
 * lowercased and mapped by the object's FindMember to an integer id, then Invoke switches on that
 * id. Script failures arrive as ScriptException and InvokeByName turns them into DispatchError
 * codes. CreateAutomationObject and InvokeByName each keep a thread_local Runtime built with a
 * default ScriptHost, so calls on different threads share no interpreter state.
 */
#include "events/script/automation.h"

#include <cstdio>

#include "events/script/interpreter.h"
#include "events/script/script_control.h"

namespace vnt::script {
namespace {

// The control's Error object: Number, Description, Source, Line, Column, Text, Clear.
class ErrorInfoObject : public Object {
 public:
  // `owner` is the control object, held so that the control outlives this object.
  ErrorInfoObject(Value owner, ScriptControl* control) : owner_(std::move(owner)), control_(control) {}
  std::string TypeName() const override { return "Error"; }
  // "number" is the default member, so the Error object used as a plain value yields its number.
  int FindMember(std::string_view lower) const override {
    static const MemberTable members = {{"number", kDefaultMember}, {"description", 1},
                                        {"source", 2}, {"line", 3}, {"column", 4},
                                        {"text", 5}, {"clear", 6}, {"helpfile", 7},
                                        {"helpcontext", 8}};
    return members.Find(lower);
  }
  // The address of a per-class static char identifies the class; the char's value is never used.
  const void* Family() const override { return &kFamily; }
  // The control's error is read at each call, so an Error object fetched earlier also shows later
  // errors. helpfile gives an empty string; helpcontext and any other id give Long 0.
  Value Invoke(Runtime&, int member, int, std::span<Value>) override {
    const ScriptError& e = control_->Error();
    switch (member) {
      case kDefaultMember: return Value::Long(e.number);
      case 1: return Value::String(e.FullDescription());
      case 2: return Value::String(e.source);
      case 3: return Value::Long(e.line);
      case 4: return Value::Long(e.column);
      case 5: return Value::String(e.text);
      case 6: control_->ClearError(); return Value();
      case 7: return Value::String("");
      default: return Value::Long(0);
    }
  }

 private:
  static const char kFamily;
  // Keeps the control object referenced, so control_ stays valid while this object lives.
  Value owner_;
  ScriptControl* control_;
};
const char ErrorInfoObject::kFamily = 0;

// The scripting control as a late-bound object: Language, AllowUI, Timeout, AddCode, Run,
// Eval, ExecuteStatement, Reset and Error. A failing call raises the control's error.
class ScriptControlObject : public Object {
 public:
  explicit ScriptControlObject(const ScriptHost& host) : control_(host) {}
  std::string TypeName() const override { return "ScriptControl"; }
  int FindMember(std::string_view lower) const override {
    static const MemberTable members = {
        {"language", 1}, {"allowui", 2}, {"timeout", 3},  {"addcode", 4},
        {"run", 5},      {"eval", 6},    {"executestatement", 7}, {"reset", 8},
        {"error", 9}};
    return members.Find(lower);
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime&, int member, int kind, std::span<Value> args) override {
    // A property put is recognised by either bit; its value is the last argument, hence
    // args.back().
    bool put = kind & (kInvokeLet | kInvokeSet);
    // A short argument list throws kErrWrongArgCount, which InvokeByName reports as
    // kComBadParamCount.
    auto need = [&](size_t n) {
      if (args.size() < n) ThrowError(kErrWrongArgCount);
    };
    switch (member) {
      case 1:
        if (put) {
          need(1);
          if (!control_.SetLanguage(ToStr(args.back().Deref()))) Raise();
          return Value();
        }
        return Value::String(control_.language());
      case 2:
        if (put) {
          need(1);
          control_.SetAllowUI(ToBool(args.back().Deref()));
          return Value();
        }
        return Value::Boolean(control_.allow_ui());
      case 3:
        if (put) {
          need(1);
          control_.SetTimeout(ToLong(args.back().Deref()));
          return Value();
        }
        // The stored timeout is narrowed to 32 bits for the Long result.
        return Value::Long(static_cast<int32_t>(control_.timeout()));
      case 4:
        need(1);
        if (!control_.AddCode(ToStr(args[0].Deref()))) Raise();
        return Value();
      case 5: {
        // The first argument names the procedure; the rest are dereferenced so ByRef arguments
        // reach it as plain values.
        need(1);
        std::vector<Value> rest;
        for (size_t i = 1; i < args.size(); ++i) rest.push_back(args[i].Deref());
        std::optional<Value> r = control_.Run(ToStr(args[0].Deref()), rest);
        if (!r) Raise();
        return *r;
      }
      case 6: {
        need(1);
        std::optional<Value> r = control_.Eval(ToStr(args[0].Deref()));
        if (!r) Raise();
        return *r;
      }
      case 7:
        need(1);
        if (!control_.ExecuteStatement(ToStr(args[0].Deref()))) Raise();
        return Value();
      case 8: control_.Reset(); return Value();
      // Each access makes a new Error object holding a Value of this control.
      case 9: return Value::FromObject(new ErrorInfoObject(Value::FromObject(this), &control_));
      default: ThrowError(kErrNoSuchMember);
    }
  }

  ScriptControl& control() { return control_; }

 private:
  // Throws the control's current error; [[noreturn]] lets the switch arms that call it end without
  // a return.
  [[noreturn]] void Raise() {
    ScriptException e;
    e.error = control_.Error();
    throw e;
  }
  static const char kFamily;
  ScriptControl control_;
};
const char ScriptControlObject::kFamily = 0;

}  // namespace

// Only the low 16 bits of a non-negative number are kept: 13 gives 0x800A000D, and so does
// 0x1000D. Negative numbers already have the high bit of an HRESULT and pass unchanged.
int32_t ScriptErrorCode(int32_t number) {
  if (number < 0) return number;
  return static_cast<int32_t>(0x800A0000u | (static_cast<uint32_t>(number) & 0xFFFFu));
}

std::optional<Value> CreateAutomationObject(std::string_view prog_id, const ScriptHost& host,
                                            DispatchError* error) {
  // Compared without regard to case. Only the control receives the caller's host; the other
  // objects come from a runtime with a default ScriptHost.
  if (EqualsNoCase(prog_id, "MSScriptControl.ScriptControl"))
    return Value::FromObject(new ScriptControlObject(host));
  // The objects a script may create, made through a runtime of their own.
  static thread_local Runtime factory{ScriptHost{}};
  // The standard objects are registered once per thread, on that thread's first call.
  static thread_local bool registered = false;
  if (!registered) {
    RegisterStandardObjects(factory);
    registered = true;
  }
  try {
    // An unknown ProgID throws ScriptException; error is written only on this path, so it must
    // point somewhere whenever the ProgID may be unknown.
    return factory.CreateObject(std::string(prog_id));
  } catch (ScriptException&) {
    error->code = kComInvalidClass;
    error->member = std::string(prog_id);
    return std::nullopt;
  }
}

std::optional<Value> InvokeByName(const Value& object, std::string_view member, int kind,
                                  std::span<const Value> args, DispatchError* error) {
  *error = DispatchError{};
  // Filled in before any check so every failure report names the member.
  error->member = std::string(member);
  // A non-object or a null object is a type mismatch, before any lookup.
  if (!object.IsObject() || !object.obj()) {
    error->code = kComTypeMismatch;
    return std::nullopt;
  }
  Object* o = object.obj();
  // Lowercased to match the lowercase keys of the objects' member tables.
  int id = o->FindMember(ToLower(member));
  if (id == kUnknownMember) {
    error->code = kComUnknownName;
    return std::nullopt;
  }
  static thread_local Runtime runtime{ScriptHost{}};
  // Invoke takes a mutable span while the caller's is const, so the arguments are copied first.
  std::vector<Value> copy(args.begin(), args.end());
  Value keep = object;
  try {
    RunScope scope(runtime);
    return o->Invoke(runtime, id, kind, copy);
  } catch (ScriptException& e) {
    // A wrong argument count gets its own COM code and no exception details.
    if (e.error.number == kErrWrongArgCount) {
      error->code = kComBadParamCount;
      return std::nullopt;
    }
    error->code = kComException;
    // Any other script error becomes kComException with its HRESULT form, text and source.
    error->scode = ScriptErrorCode(e.error.number);
    error->description = e.error.FullDescription();
    error->source = e.error.source;
    return std::nullopt;
  }
}

std::string FormatComErrorReport(int32_t code, std::string_view message,
                                 std::string_view system_text, std::string_view member) {
  char head[64];
  // Fits in 64 bytes: the fixed text plus at most 11 characters for %d and 8 for %X. For
  // 0x80020006 the line reads "COM error code -2147352570 (0x80020006)".
  std::snprintf(head, sizeof head, "COM error code %d (0x%X)\n", code, static_cast<unsigned>(code));
  return std::string(head) + std::string(message) + "\n" + std::string(system_text) +
         "\nmember: " + std::string(member);
}

std::string FormatExceptionDetails(const DispatchError& error) {
  char head[40];
  // For scode 0x800A000D this gives "\nCOM Error 800A000D:", well inside the 40-byte buffer.
  std::snprintf(head, sizeof head, "\nCOM Error %X:", static_cast<unsigned>(error.scode));
  std::string out = head;
  if (!error.description.empty()) out += "\nException desc: " + error.description;
  if (!error.source.empty()) out += "\nException source: " + error.source;
  return out;
}

}  // namespace vnt::script
