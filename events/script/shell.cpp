/*
 * Builds the WScript.Shell object and the helper objects it returns. Shell::Invoke dispatches on
 * member numbers from kMembers. Work that touches processes, windows, keystrokes, dialogs or the
 * registry goes through the runtime's process table or ScriptHost, and a missing or failing hook
 * raises a script error. Exec returns an ExecObject that shares its RunningProcess with lazily
 * built TextStream wrappers for the pipes. Environment returns an object that reads and writes
 * this process's own environment. ExpandEnvironmentStrings expands %NAME% runs and is also applied
 * to the commands of Run and Exec.
 */
#include "events/script/shell.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "events/script/interpreter.h"
#include "events/script/script_error.h"
#include "events/script/text_stream.h"

// Declared here so the environment members can walk the process's variables; POSIX defines the
// variable but does not require unistd.h to declare it.
extern char** environ;

namespace vnt::script {
namespace {

// Registry failures carry the numbers Windows scripts test for.
constexpr int32_t kErrRegistryOpen = -2147024894;  // 0x80070002

// Every registry failure gets the same number. `reading` only chooses the wording, and RegDelete
// uses the reading form. The source is always WshShell.RegRead, even for writes and deletes.
[[noreturn]] void RegistryError(const std::string& path, bool reading) {
  ScriptException e;
  e.error.number = kErrRegistryOpen;
  e.error.description = std::string(reading ? "Unable to open registry key \"" : "Invalid root in registry key \"") +
                        path + (reading ? "\" for reading." : "\".");
  e.error.source = "WshShell.RegRead";
  throw e;
}

// The process of Exec: Status, ExitCode, ProcessID, StdOut, StdErr, StdIn, Terminate.
class ExecObject : public Object {
 public:
  explicit ExecObject(std::shared_ptr<RunningProcess> p) : process_(std::move(p)) {}
  std::string TypeName() const override { return "WshExec"; }
  int FindMember(std::string_view lower) const override {
    static const MemberTable members = {{"status", 1}, {"exitcode", 2}, {"processid", 3},
                                        {"stdout", 4}, {"stderr", 5},   {"stdin", 6},
                                        {"terminate", 7}};
    return members.Find(lower);
  }
  const void* Family() const override { return &kFamily; }
  // Status is 1 once the process has finished and 0 while it runs, and ExitCode reads 0 until
  // then. StdOut and StdErr are created on first access and cached, so repeated reads share one
  // stream. Each stream captures its own shared_ptr to the process, so it keeps working after this
  // object is gone.
  Value Invoke(Runtime&, int member, int, std::span<Value>) override {
    switch (member) {
      case 1: return Value::Long(process_->Finished() ? 1 : 0);
      case 2: return Value::Long(process_->Finished() ? process_->ExitCode() : 0);
      case 3: return Value::Long(process_->ProcessId());
      case 4:
      case 5: {
        bool err = member == 5;
        Value& cached = err ? stderr_ : stdout_;
        if (cached.IsEmpty()) {
          std::shared_ptr<RunningProcess> p = process_;
          cached = Value::FromObject(TextStream::ForReading("", [p, err] { return p->ReadOutput(err); }));
        }
        return cached;
      }
      case 6:
        if (stdin_.IsEmpty()) {
          std::shared_ptr<RunningProcess> p = process_;
          // Every write goes straight to the process's input and reports success; closing the
          // stream closes that input.
          stdin_ = Value::FromObject(TextStream::ForWriting(
              [p](const std::string& t) {
                p->WriteInput(t);
                return true;
              },
              [p] { p->CloseInput(); }));
        }
        return stdin_;
      case 7: process_->Terminate(); return Value();
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  static const char kFamily;
  std::shared_ptr<RunningProcess> process_;
  Value stdout_, stderr_, stdin_;
};
const char ExecObject::kFamily = 0;

// Shell.Environment: the process's variables, read and written by name.
class EnvironmentObject : public Object {
 public:
  std::string TypeName() const override { return "IWshEnvironment"; }
  int FindMember(std::string_view lower) const override {
    if (lower == "item") return kDefaultMember;
    if (lower == "count" || lower == "length") return 1;
    if (lower == "remove") return 2;
    return kUnknownMember;
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime&, int member, int kind, std::span<Value> args) override {
    switch (member) {
      case kDefaultMember: {
        // Assigning Environment(name) = value sets or overwrites the variable. Reading a name that
        // is not set gives an empty string rather than an error.
        if (kind & (kInvokeLet | kInvokeSet)) {
          if (args.size() != 2) ThrowError(kErrWrongArgCount);
          setenv(ToStr(args[0].Deref()).c_str(), ToStr(args[1].Deref()).c_str(), 1);
          return Value();
        }
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        const char* v = getenv(ToStr(args[0].Deref()).c_str());
        return Value::String(v ? v : "");
      }
      case 1: {
        int32_t n = 0;
        // Counts the entries of environ; a null environ gives 0.
        for (char** e = environ; e && *e; ++e) ++n;
        return Value::Long(n);
      }
      case 2:
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        unsetenv(ToStr(args[0].Deref()).c_str());
        return Value();
      default: ThrowError(kErrNoSuchMember);
    }
  }
  bool Enumerate(std::vector<Value>* out) override {
    // For Each yields each entry as its whole NAME=value text, not just the name.
    for (char** e = environ; e && *e; ++e) out->push_back(Value::String(*e));
    return true;
  }

 private:
  static const char kFamily;
};
const char EnvironmentObject::kFamily = 0;

enum Member {
  kRun = 1, kExec, kExpand, kEnvironment, kAppActivate, kSendKeys, kPopup, kRegRead, kRegWrite,
  kRegDelete, kCurrentDirectory
};
const MemberTable kMembers = {{"run", kRun},
                              {"exec", kExec},
                              {"expandenvironmentstrings", kExpand},
                              {"environment", kEnvironment},
                              {"appactivate", kAppActivate},
                              {"sendkeys", kSendKeys},
                              {"popup", kPopup},
                              {"regread", kRegRead},
                              {"regwrite", kRegWrite},
                              {"regdelete", kRegDelete},
                              {"currentdirectory", kCurrentDirectory}};

class Shell : public Object {
 public:
  std::string TypeName() const override { return "IWshShell3"; }
  int FindMember(std::string_view lower) const override { return kMembers.Find(lower); }
  const void* Family() const override { return &kFamily; }

  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override {
    // text(i) makes argument i required and converts it to a string. given(i) treats a missing or
    // Empty argument as omitted, so the default applies.
    auto text = [&](size_t i) {
      if (i >= args.size()) ThrowError(kErrWrongArgCount);
      return ToStr(args[i].Deref());
    };
    auto given = [&](size_t i) { return i < args.size() && !args[i].Deref().IsEmpty(); };
    ScriptHost& host = rt.host();
    switch (member) {
      case kRun: {
        std::string command = ExpandEnvironmentStrings(text(0));
        // The window style defaults to 1 and wait to False. A -1 from the runner means the command
        // could not be started and becomes error 53 naming the expanded command. Without waiting
        // the result is 0 whatever the runner returned; with waiting it is the runner's code.
        int style = given(1) ? ToLong(args[1].Deref()) : 1;
        bool wait = given(2) && ToBool(args[2].Deref());
        int code = rt.processes().Run(command, style, wait);
        if (code == -1) ThrowError(kErrFileNotFound, command);
        return Value::Long(wait ? code : 0);
      }
      case kExec: {
        std::string command = ExpandEnvironmentStrings(text(0));
        std::unique_ptr<RunningProcess> p = rt.processes().Exec(command);
        if (!p) ThrowError(kErrFileNotFound, command);
        // The unique_ptr becomes a shared_ptr so the ExecObject and the streams it hands out can
        // share the process.
        return Value::FromObject(new ExecObject(std::shared_ptr<RunningProcess>(std::move(p))));
      }
      case kExpand: return Value::String(ExpandEnvironmentStrings(text(0)));
      case kEnvironment: return Value::FromObject(new EnvironmentObject);
      case kAppActivate: {
        if (args.empty()) ThrowError(kErrWrongArgCount);
        std::string title = ToConcatText(args[0].Deref());
        // With no activate_window hook, AppActivate returns False instead of raising.
        bool found = host.activate_window && host.activate_window(title);
        return Value::Boolean(found);
      }
      case kSendKeys: {
        std::string keys = text(0);
        bool wait = given(1) && ToBool(args[1].Deref());
        // Error 5 is raised both when there is no hook and when the hook reports failure.
        if (!host.send_keys || !host.send_keys(keys, wait)) ThrowError(kErrInvalidCall, "SendKeys");
        return Value();
      }
      case kPopup: {
        // An empty message is passed on as Empty. All arguments are converted before the UI
        // checks, so bad arguments raise their own errors first. With UI forbidden the call raises
        // error 70; with no UI object it returns -1 and shows nothing.
        std::string message = ToConcatText(text(0).empty() ? Value() : args[0].Deref());
        int seconds = given(1) ? ToLong(args[1].Deref()) : 0;
        std::string title = given(2) ? text(2) : "Windows Script Host";
        int type = given(3) ? ToLong(args[3].Deref()) : 0;
        if (!rt.allow_ui()) ThrowError(kErrPermissionDenied, "Popup");
        if (!host.ui) return Value::Integer(-1);
        return Value::Integer(rt.WithUserTime([&] { return host.ui->Popup(message, seconds, title, type); }));
      }
      case kRegRead: {
        std::string path = text(0);
        if (!host.reg_read) RegistryError(path, true);
        std::optional<std::string> v = host.reg_read(path);
        if (!v) RegistryError(path, true);
        return Value::String(*v);
      }
      case kRegWrite: {
        std::string path = text(0);
        // An omitted value is written as Empty's text, and an omitted type as REG_SZ.
        std::string value = ToConcatText(args.size() > 1 ? args[1].Deref() : Value());
        std::string type = given(2) ? text(2) : "REG_SZ";
        if (!host.reg_write || !host.reg_write(path, value, type)) RegistryError(path, false);
        return Value();
      }
      case kRegDelete: {
        std::string path = text(0);
        if (!host.reg_delete || !host.reg_delete(path)) RegistryError(path, true);
        return Value();
      }
      case kCurrentDirectory: {
        // Setting the property uses the last argument as the new path, mapped through the
        // runtime's MapPath, and a failure becomes error 76. Reading it returns an empty string if
        // the current directory cannot be found.
        if (kind & (kInvokeLet | kInvokeSet)) {
          std::error_code ec;
          std::filesystem::current_path(rt.MapPath(ToStr(args.back().Deref())), ec);
          if (ec) ThrowError(kErrPathNotFound);
          return Value();
        }
        std::error_code ec;
        return Value::String(std::filesystem::current_path(ec).string());
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  static const char kFamily;
};
const char Shell::kFamily = 0;

}  // namespace

// A '%' is expanded only when a closing '%' follows with at least one character between them and
// the name is set. Otherwise the '%' is copied and the scan resumes just after it, so the closing
// '%' can open a new pair. Example: with HOME=/h and FOO unset, "%FOO%HOME%" copies "%FOO" and
// then expands "%HOME%", giving "%FOO/h".
std::string ExpandEnvironmentStrings(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      size_t end = text.find('%', i + 1);
      if (end != std::string_view::npos && end > i + 1) {
        std::string name(text.substr(i + 1, end - i - 1));
        if (const char* v = getenv(name.c_str())) {
          out += v;
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

Object* NewShell() { return new Shell; }

}  // namespace vnt::script
