#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "events/script/host_services.h"
#include "events/script/script_error.h"
#include "events/script/syntax_tree.h"
#include "events/script/value.h"

namespace vnt::script {

class ClassInstance;
class ErrObject;

struct GlobalEntry {
  enum Kind { kVariable, kConstant, kProcedure, kClass };
  Kind kind = kVariable;
  std::string name;
  Value value;
  Procedure* proc = nullptr;
  ClassDef* cls = nullptr;
};

// The running procedure: its slots, its object (Me) and its error mode.
struct Frame {
  Value* slots = nullptr;
  const Procedure* proc = nullptr;
  ClassInstance* me = nullptr;
  bool resume_next = false;
};

// A built-in function or constant. Arguments arrive evaluated, by value.
struct BuiltinFunction {
  const char* name;
  int min_args;
  int max_args;  // -1: any number
  Value (*fn)(Runtime& rt, std::span<Value> args);
};
const BuiltinFunction* FindBuiltin(std::string_view lower_name);

// An object of a script's Class. It keeps its class's code alive, so it stays usable after
// Reset; it must not be used after its Runtime is destroyed.
class ClassInstance : public Object {
 public:
  // `alive` turns false when the runtime goes away: an object that outlives it (a value the
  // host kept) is then freed without running its Class_Terminate.
  ClassInstance(Runtime* rt, const ClassDef* def, std::shared_ptr<const bool> alive);
  std::string TypeName() const override { return def_->name; }
  int FindMember(std::string_view lower_name) const override;
  const void* Family() const override { return def_; }
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override;
  void Terminate() override;
  bool TakesReferences() const override { return true; }
  const ClassDef* def() const { return def_; }
  std::vector<Value>& fields() { return fields_; }

 private:
  Runtime* rt_;
  const ClassDef* def_;
  std::shared_ptr<const bool> alive_;
  std::shared_ptr<const Module> module_;  // keeps the class's code while the object lives
  std::vector<Value> fields_;
};

// Creates an object for CreateObject; null when the name is unknown.
using ObjectFactory = std::function<Object*(Runtime& rt)>;

// The interpreter state of one scripting control: globals, loaded code, Err, the running
// frame, the deadline of the current call.
class Runtime {
 public:
  explicit Runtime(ScriptHost host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // ---- what the control calls (errors are thrown as ScriptException)
  // Parses and registers a module, then runs its top-level code.
  void AddCode(std::string_view source);
  // Calls a global procedure by name with the given arguments; its result.
  Value Run(std::string_view name, std::span<Value> args);
  // Evaluates an expression at the global level.
  Value EvalGlobal(std::string_view expression);
  // Forgets all code and variables.
  void Reset();
  // Limits the next calls: timeout in milliseconds, <= 0 for none.
  void SetTimeout(int64_t ms) { timeout_ms_ = ms; }
  void SetAllowUi(bool allow) { allow_ui_ = allow; }
  bool allow_ui() const { return allow_ui_; }
  void RegisterObject(std::string prog_id, ObjectFactory factory);
  // A global Sub or Function by lower-case name, or null.
  const Procedure* FindProcedure(const std::string& lower);

  // ---- used by the syntax tree, built-ins and objects
  Frame* frame() { return frame_; }
  ScriptHost& host() { return host_; }
  ProcessRunner& processes();
  ErrObject& err() { return *err_; }
  Value ErrValue();
  std::string MapPath(const std::string& path);

  void Resolve(NameExpr* n) {
    if (n->binding == Binding::kUnresolved) ResolveSlow(n);
  }
  // The variable a name stands for, or null when it names a procedure, member or built-in.
  Value* Storage(NameExpr* n) {
    if (n->binding == Binding::kLocal) return &frame_->slots[n->slot].Deref();
    return StorageSlow(n);
  }
  Value EvalCall(CallExpr* c, int kind);
  Value EvalMember(MemberExpr* m, int kind);
  void Assign(Expr* target, Value v, bool is_set);
  Value CallProcedure(const Procedure& p, ClassInstance* me, std::span<Value> args);
  // Calls with argument expressions, evaluated in the caller's frame (ByRef where they are
  // variables).
  Value EvalArgsAndCall(const Procedure& p, ClassInstance* me, std::vector<ExprPtr>& args);
  inline Value CallInline(const Procedure& p, ClassInstance* me, std::vector<ExprPtr>& args);
  Value EvalArgsAndCallLarge(const Procedure& p, ClassInstance* me, std::vector<ExprPtr>& args);
  Value InvokeObject(const Value& target, MemberExpr* site, int kind, std::span<Value> args);
  // The value of an object's default member (an object used where a value is needed).
  Value DefaultValue(const Value& v);
  Value NewObject(const std::string& lower_class_name, const std::string& written);
  Value CreateObject(const std::string& prog_id);
  Flow RunBlock(Block& block);
  inline Flow RunStatements(Block& block);  // RunBlock, inlined where it is defined
  // Execute and ExecuteGlobal, Eval: code run in the current frame or at the global level.
  void Execute(std::string_view code, bool global);
  Value Eval(std::string_view expression);
  Value IndexArray(const Value& array, std::span<Value> indices);
  // An array index: the expression's value as a Long.
  int32_t IndexOf(Expr* e);
  void ReDim(Expr* target, std::vector<int32_t> upper, bool preserve);
  void Erase(Expr* target);

  // Runs a call to the host's user interface: the time the user takes to answer does not
  // count against the timeout.
  template <typename F>
  auto WithUserTime(F&& f) {
    auto start = std::chrono::steady_clock::now();
    struct Extend {
      Runtime* rt;
      std::chrono::steady_clock::time_point start;
      ~Extend() { rt->deadline_ += std::chrono::steady_clock::now() - start; }
    } extend{this, start};
    return f();
  }

  void Tick() {
    if (--ticks_ <= 0) CheckTime();
  }
  // Counts the depth of calls; error 28 when too deep for the count or the C stack.
  void EnterCall() {
    Tick();
    if (depth_ >= kMaxCallDepth || StackPointer() < stack_limit_) [[unlikely]]
      TooDeep();
    ++depth_;
  }
  static constexpr int kMaxCallDepth = 5000;
  // How deep the C stack is. Read from the register where possible: the frame address
  // would make every caller keep a frame pointer, and the address of a local may lie on a
  // sanitizer's separate stack.
  static uintptr_t StackPointer() {
    uintptr_t sp;
#if defined(__x86_64__)
    asm("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    asm("mov %0, sp" : "=r"(sp));
#else
    sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
    return sp;
  }
  void LeaveCall() { --depth_; }

  // Randomize and Rnd state.
  double NextRandom();
  double last_random = 0;
  void Seed(double seed);

 private:
  friend class RunScope;
  void CheckTime();
  [[noreturn]] void TooDeep();
  bool StatementFailed(ScriptException& e, const Stmt& s);
  void DefineConstants();
  void ResolveSlow(NameExpr* n);
  Value* StorageSlow(NameExpr* n);
  void DefineModule(Module& mod);
  void RunModuleTop(Module& mod);
  GlobalEntry* FindGlobal(const std::string& lower);
  GlobalEntry* AddGlobal(const std::string& lower, GlobalEntry::Kind kind);
  // Evaluates arguments into `out` (which holds at least args.size() values); with
  // `references`, plain variables are passed as references to them.
  void EvalArgs(std::vector<ExprPtr>& args, std::span<Value> out, bool references);
  void AssignElement(Value& var, std::span<Value> indices, Value v);
  Value ObjectOf(MemberExpr* m);

  ScriptHost host_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<ProcessRunner> default_processes_;
  std::vector<std::shared_ptr<Module>> modules_;
  std::unordered_map<std::string, std::unique_ptr<GlobalEntry>> globals_;
  std::unordered_map<std::string, ObjectFactory> factories_;
  ErrObject* err_ = nullptr;  // held by err_value_
  Value err_value_;
  Frame* frame_ = nullptr;
  Frame global_frame_;
  bool allow_ui_ = true;
  int64_t timeout_ms_ = 10000;
  std::chrono::steady_clock::time_point deadline_;
  bool has_deadline_ = false;
  int ticks_ = 1024;
  int depth_ = 0;
  int run_depth_ = 0;
  uintptr_t stack_limit_ = 0;  // calls whose stack reaches below this address fail with 28
  uint32_t rnd_state_ = 0x50000;
};

// Sets up the deadline and stack accounting of one outer call into the runtime.
class RunScope {
 public:
  explicit RunScope(Runtime& rt);
  ~RunScope();

 private:
  Runtime& rt_;
};

// The Err object: the last run-time error caught by On Error Resume Next, or raised.
class ErrObject : public Object {
 public:
  std::string TypeName() const override { return "ErrObject"; }
  int FindMember(std::string_view lower_name) const override;
  const void* Family() const override;
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override;

  void Set(const ScriptError& e);
  void Clear();
  int32_t number() const { return number_; }

 private:
  int32_t number_ = 0;
  std::string description_;
  std::string source_;
  std::string help_file_;
  int32_t help_context_ = 0;
};

}  // namespace vnt::script
