/*
 * Executes parsed script modules by walking their trees. A Runtime holds the global table, the
 * running Frame and the Err object, and each Stmt::Exec and Expr::Eval calls back into it. A call
 * builds a Frame whose slots hold the arguments and then the locals, installed by FrameSwitch so
 * that frame_ comes back even when a ScriptException unwinds. RunStatements catches errors per
 * statement and either records them in Err under On Error Resume Next or rethrows them. Names are
 * resolved on first use and keep their binding in the NameExpr, and Integer/Long fast paths run
 * before the general operators.
 */
#include "events/script/interpreter.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "events/script/operators.h"
#include "events/script/parser.h"

namespace vnt::script {
namespace {

// Procedures with at most this many slots keep them in a stack buffer in CallInline; larger ones
// go to EvalArgsAndCallLarge. The switch in CallInline has one case per slot, which the
// static_assert there ties to this value.
constexpr int kInlineSlots = 8;      // slots of a call kept on the C stack
// ArgBuffer keeps up to this many argument values on the C stack before it allocates.
constexpr int kInlineArgs = 8;

// A noreturn shorthand for ThrowError, so callers need no return statement after it.
[[noreturn]] void Throw(int number, const std::string& detail = {}) { ThrowError(number, detail); }

// Restores the running frame when a call ends, also by an error.
class FrameSwitch {
 public:
  // Keeps a reference to the runtime's frame pointer itself, so the destructor writes back into
  // that same variable. The installed frame must live at least as long as the switch.
  FrameSwitch(Frame*& current, Frame* next) : current_(current), saved_(current) { current = next; }
  ~FrameSwitch() { current_ = saved_; }

 private:
  Frame*& current_;
  Frame* saved_;
};

// Small argument buffer on the C stack, spilling to the heap past kInlineArgs. Only the
// values in use are constructed.
class ArgBuffer {
 public:
  // On the heap path new[] default-constructs every value. On the inline path exactly n values are
  // placement-constructed, which is the count the destructor later destroys by hand.
  explicit ArgBuffer(size_t n) : n_(n) {
    if (n > kInlineArgs) [[unlikely]] {
      heap_ = new Value[n];
      values_ = heap_;
    } else {
      Value* v = reinterpret_cast<Value*>(inline_);
      values_ = v;
      for (size_t i = 0; i < n; ++i) new (&v[i]) Value();
    }
  }
  // Inline values are destroyed one by one because the raw byte buffer has no destructor of its
  // own.
  ~ArgBuffer() {
    if (heap_) [[unlikely]] {
      delete[] heap_;
    } else {
      Value* v = values_;
      for (size_t i = 0, n = n_; i < n; ++i) v[i].~Value();
    }
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  Value& operator[](size_t i) { return values_[i]; }
  // Covers exactly the n values that were constructed, never the whole inline buffer.
  std::span<Value> span() { return std::span<Value>(values_, n_); }

 private:
  size_t n_;
  Value* values_;
  Value* heap_ = nullptr;
  // Raw aligned bytes, so that unused argument places are never constructed.
  alignas(Value) unsigned char inline_[kInlineArgs * sizeof(Value)];
};

// Bytes of the thread's stack that scripts may use. It reads the real stack size of the thread and
// assumes 8 MiB when that cannot be read. For example, an 8 MiB stack gives 7 MiB, a 1 MiB stack
// gives 512 KiB, and a 512 MiB stack is capped at 256 MiB.
size_t StackBudget() {
  pthread_attr_t attr;
  size_t size = 8u << 20;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  // Leave room for built-ins, the host and signal handling below the deepest script call.
  if (size > (2u << 20)) return std::min<size_t>(size - (1u << 20), 256u << 20);
  return size / 2;
}

// Booleans are read directly and Null counts as false, before ToBool is consulted for anything
// else.
bool IsTruthy(const Value& v) {
  if (v.type() == Type::kBoolean) return v.int32() != 0;
  if (v.IsNull()) return false;
  return ToBool(v);
}

}  // namespace

// ---------------------------------------------------------------- run scope and limits

RunScope::RunScope(Runtime& rt) : rt_(rt) {
  // Only the outermost RunScope (depth going from 0 to 1) sets the limits. Nested runs, such as
  // Class_Terminate or an Execute inside a running script, share the outer stack limit and
  // deadline. The limit is this frame's address minus the budget, clamped to 0 when the budget is
  // larger than the address.
  if (rt_.run_depth_++ == 0) {
    auto base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    size_t budget = StackBudget();
    rt_.stack_limit_ = base > budget ? base - budget : 0;
    rt_.depth_ = 0;
    // Starts at the same count that CheckTime restores.
    rt_.ticks_ = 1024;
    // A timeout of 0 or less means the run has no deadline.
    rt_.has_deadline_ = rt_.timeout_ms_ > 0;
    if (rt_.has_deadline_)
      rt_.deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(rt_.timeout_ms_);
  }
}

// Only the depth is undone; the limits stay until the next outermost scope sets them again.
RunScope::~RunScope() { --rt_.run_depth_; }

// Resets the tick count, then throws past the deadline. The error is marked fatal, so
// StatementFailed never records it in Err, even under On Error Resume Next, and it unwinds the
// whole run.
void Runtime::CheckTime() {
  ticks_ = 1024;
  if (has_deadline_ && std::chrono::steady_clock::now() > deadline_) {
    ScriptException e;
    e.error.number = kErrTimeout;
    e.error.description = "Script timed out after " + std::to_string(timeout_ms_) + " ms";
    e.error.source = std::string(kRuntimeErrorSource);
    e.fatal = true;
    throw e;
  }
}

// Raises the ordinary out-of-stack error, which is not fatal, so On Error Resume Next can catch
// it.
void Runtime::TooDeep() { Throw(kErrOutOfStack); }

// ---------------------------------------------------------------- runtime set-up

Runtime::Runtime(ScriptHost host) : host_(std::move(host)) {
  // The Err object is created once and held as a Value, so ErrValue always returns the same
  // object; Reset only clears it. The global frame has no procedure, which ResolveSlow and Execute
  // read as "outside any procedure".
  err_ = new ErrObject;
  err_value_ = Value::FromObject(err_);
  global_frame_.proc = nullptr;
  frame_ = &global_frame_;
  DefineConstants();
}

// Names are stored lower-cased because every lookup uses lower-case keys. As kConstant entries
// they refuse assignment, since Assign throws for globals that are not variables.
void Runtime::DefineConstants() {
  struct Number {
    const char* name;
    int32_t value;
  };
  static const Number kNumbers[] = {
      {"vbUseDefault", -2},   {"vbTrue", -1},           {"vbFalse", 0},
      {"vbBinaryCompare", 0}, {"vbTextCompare", 1},     {"vbDatabaseCompare", 2},
      {"vbOKOnly", 0},        {"vbOKCancel", 1},        {"vbAbortRetryIgnore", 2},
      {"vbYesNoCancel", 3},   {"vbYesNo", 4},           {"vbRetryCancel", 5},
      {"vbCritical", 16},     {"vbQuestion", 32},       {"vbExclamation", 48},
      {"vbInformation", 64},  {"vbDefaultButton1", 0},  {"vbDefaultButton2", 256},
      {"vbDefaultButton3", 512}, {"vbDefaultButton4", 768}, {"vbApplicationModal", 0},
      {"vbSystemModal", 4096}, {"vbOK", 1},             {"vbCancel", 2},
      {"vbAbort", 3},         {"vbRetry", 4},           {"vbIgnore", 5},
      {"vbYes", 6},           {"vbNo", 7},              {"vbUseSystemDayOfWeek", 0},
      {"vbSunday", 1},        {"vbMonday", 2},          {"vbTuesday", 3},
      {"vbWednesday", 4},     {"vbThursday", 5},        {"vbFriday", 6},
      {"vbSaturday", 7},      {"vbUseSystem", 0},       {"vbFirstJan1", 1},
      {"vbFirstFourDays", 2}, {"vbFirstFullWeek", 3},   {"vbGeneralDate", 0},
      {"vbLongDate", 1},      {"vbShortDate", 2},       {"vbLongTime", 3},
      {"vbShortTime", 4},     {"vbEmpty", 0},           {"vbNull", 1},
      {"vbInteger", 2},       {"vbLong", 3},            {"vbSingle", 4},
      {"vbDouble", 5},        {"vbCurrency", 6},        {"vbDate", 7},
      {"vbString", 8},        {"vbObject", 9},          {"vbError", 10},
      {"vbBoolean", 11},      {"vbVariant", 12},        {"vbDataObject", 13},
      {"vbDecimal", 14},      {"vbByte", 17},           {"vbArray", 8192},
      {"vbBlack", 0},         {"vbRed", 0xFF},          {"vbGreen", 0xFF00},
      {"vbYellow", 0xFFFF},   {"vbBlue", 0xFF0000},     {"vbMagenta", 0xFF00FF},
      {"vbCyan", 0xFFFF00},   {"vbWhite", 0xFFFFFF},    {"vbObjectError", INT32_MIN + 0x40000},
  };
  for (const Number& n : kNumbers) {
    GlobalEntry* g = AddGlobal(ToLower(n.name), GlobalEntry::kConstant);
    g->value = Value::Number(n.value);
    // Only vbTrue and vbFalse become Integer values; all the other numbers go through
    // Value::Number.
    if (std::string_view(n.name).starts_with("vbTrue") || std::string_view(n.name) == "vbFalse")
      g->value = Value::Integer(n.value);
  }
  struct Text {
    const char* name;
    const char* value;
    size_t size;
  };
  // Explicit sizes let vbNullChar keep its single NUL byte, which a C-string length would drop,
  // while vbNullString is a string of size 0.
  static const Text kTexts[] = {
      {"vbCrLf", "\r\n", 2}, {"vbNewLine", "\r\n", 2}, {"vbCr", "\r", 1},
      {"vbLf", "\n", 1},     {"vbTab", "\t", 1},        {"vbNullString", "", 0},
      {"vbNullChar", "\0", 1}, {"vbFormFeed", "\f", 1}, {"vbVerticalTab", "\v", 1},
      {"vbBack", "\b", 1},
  };
  for (const Text& t : kTexts) {
    GlobalEntry* g = AddGlobal(ToLower(t.name), GlobalEntry::kConstant);
    g->value = Value::String(std::string(t.value, t.size));
  }
}

// A 24-bit linear congruential step. The state always stays in 0..16777215, so dividing by
// 16777216 (2^24) gives a result in [0, 1). The result is also kept in last_random.
double Runtime::NextRandom() {
  rnd_state_ = (rnd_state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  last_random = static_cast<double>(rnd_state_) / 16777216.0;
  return last_random;
}

// Folds the 64-bit pattern of the double, read with memcpy, into the 24-bit state: the high half
// is XORed into the low half, then shifted by 8, XORed again and masked. The same seed always
// gives the same sequence.
void Runtime::Seed(double seed) {
  uint64_t bits;
  double d = seed;
  std::memcpy(&bits, &d, sizeof bits);
  uint32_t folded = static_cast<uint32_t>(bits ^ (bits >> 32));
  rnd_state_ = (folded ^ (folded >> 8)) & 0xFFFFFFu;
}

// Globals are emptied one by one before the map is cleared, so Class_Terminate code of released
// objects still runs while frame_ and the globals are valid. Only after that is alive_ set false,
// which stops instances that outlive the runtime from running Class_Terminate.
Runtime::~Runtime() {
  // Objects held by globals may run Class_Terminate code: let it see a consistent runtime.
  frame_ = &global_frame_;
  for (auto& [name, g] : globals_) g->value = Value();
  globals_.clear();
  *alive_ = false;
}

// Uses the host's runner when one is given; otherwise it makes one POSIX runner on first use and
// keeps it for the life of the runtime.
ProcessRunner& Runtime::processes() {
  if (host_.processes) return *host_.processes;
  if (!default_processes_) default_processes_ = MakePosixProcessRunner();
  return *default_processes_;
}

Value Runtime::ErrValue() { return err_value_; }

// Without a host mapper, "C:\Data\x.txt" becomes "C:/Data/x.txt"; nothing else is changed.
std::string Runtime::MapPath(const std::string& path) {
  if (host_.map_path) return host_.map_path(path);
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Prog ids are keyed in lower case, so CreateObject matches any spelling. Registering the same id
// again replaces the earlier factory.
void Runtime::RegisterObject(std::string prog_id, ObjectFactory factory) {
  factories_[ToLower(prog_id)] = std::move(factory);
}

// Does the same teardown as the destructor but leaves the runtime usable. New instances get a
// fresh alive_ flag and the constants are defined again. Class code stays reachable for surviving
// instances, because each ClassInstance holds its own module.
void Runtime::Reset() {
  frame_ = &global_frame_;
  for (auto& [name, g] : globals_) g->value = Value();
  globals_.clear();
  modules_.clear();
  err_->Clear();
  *alive_ = false;  // objects from before the reset no longer run Class_Terminate
  alive_ = std::make_shared<bool>(true);
  DefineConstants();
}

// Expects a name that is already lower-cased; returns null when the name is absent.
GlobalEntry* Runtime::FindGlobal(const std::string& lower) {
  auto it = globals_.find(lower);
  return it == globals_.end() ? nullptr : it->second.get();
}

const Procedure* Runtime::FindProcedure(const std::string& lower) {
  GlobalEntry* g = FindGlobal(lower);
  return g && g->kind == GlobalEntry::kProcedure ? g->proc : nullptr;
}

// Returns the existing entry when there is one, but always overwrites its kind, so a later module
// can turn a variable into a procedure. Entries live behind unique_ptr, so GlobalEntry pointers
// cached in NameExprs stay valid as the map grows.
GlobalEntry* Runtime::AddGlobal(const std::string& lower, GlobalEntry::Kind kind) {
  auto& slot = globals_[lower];
  if (!slot) {
    slot = std::make_unique<GlobalEntry>();
    slot->name = lower;
  }
  slot->kind = kind;
  return slot.get();
}

// Registers a parsed module's names. Every procedure, including the top-level one and class
// methods, learns its module (used for error line text) and its Option Explicit setting.
void Runtime::DefineModule(Module& mod) {
  auto mark = [&](Procedure& p) {
    p.module = &mod;
    p.option_explicit = mod.option_explicit;
  };
  mark(*mod.top);
  for (auto& p : mod.procedures) {
    mark(*p);
    GlobalEntry* g = AddGlobal(p->lower, GlobalEntry::kProcedure);
    // A name that held a variable's value loses that value once it becomes a procedure.
    g->value = Value();
    g->proc = p.get();
  }
  for (auto& c : mod.classes) {
    c->module = &mod;
    for (auto& p : c->procedures) mark(*p);
    GlobalEntry* g = AddGlobal(c->lower, GlobalEntry::kClass);
    g->cls = c.get();
  }
  for (auto& [name, value] : mod.constants) {
    GlobalEntry* g = AddGlobal(name, GlobalEntry::kConstant);
    g->value = value;
  }
  // Declared globals are added only when absent, so defining more code keeps an existing
  // variable's value and does not turn a procedure or constant back into a variable.
  for (auto& name : mod.globals) {
    if (!FindGlobal(name)) AddGlobal(name, GlobalEntry::kVariable);
  }
}

// Top-level code gets its own slot vector on the heap, sized by the parser, and runs with no Me.
void Runtime::RunModuleTop(Module& mod) {
  std::vector<Value> slots(static_cast<size_t>(mod.top->num_slots));
  Frame f;
  f.slots = slots.data();
  f.proc = mod.top.get();
  FrameSwitch sw(frame_, &f);
  RunBlock(mod.top->body);
}

// Parse errors throw before anything is defined. The module is stored before it runs so that
// procedures point into live memory. Everything is defined before the top-level code starts, so
// that code can call procedures written further down in the same source.
void Runtime::AddCode(std::string_view source) {
  std::shared_ptr<Module> mod = ParseModule(source);
  Module& m = *mod;
  modules_.push_back(std::move(mod));
  DefineModule(m);
  RunScope scope(*this);
  RunModuleTop(m);
}

// Always runs with the global frame installed, whatever frame is current. Values in args that are
// not references are moved into the callee and left moved-from.
Value Runtime::Run(std::string_view name, std::span<Value> args) {
  GlobalEntry* g = FindGlobal(ToLower(name));
  if (!g || g->kind != GlobalEntry::kProcedure) Throw(kErrNotDefined, std::string(name));
  RunScope scope(*this);
  FrameSwitch sw(frame_, &global_frame_);
  return CallProcedure(*g->proc, nullptr, args);
}

// Evaluates in the global frame, so names resolve to globals rather than to the caller's locals.
Value Runtime::EvalGlobal(std::string_view expression) {
  RunScope scope(*this);
  FrameSwitch sw(frame_, &global_frame_);
  return Eval(expression);
}

// Inside a procedure (not top-level code) and when global is false, the code is parsed against
// that procedure so its names bind to the procedure's slots. The new module inherits Option
// Explicit from the running procedure.
void Runtime::Execute(std::string_view code, bool global) {
  DynamicScope scope;
  if (!global && frame_->proc && frame_->proc->kind != Procedure::kTopLevel)
    scope.procedure = frame_->proc;
  std::shared_ptr<Module> mod = ParseModule(code, scope);
  Module& m = *mod;
  modules_.push_back(std::move(mod));
  m.option_explicit = frame_->proc && frame_->proc->option_explicit;
  DefineModule(m);
  if (scope.procedure) {
    // Runs in the caller's frame, so its names reach the caller's locals.
    Frame f = *frame_;
    f.proc = m.top.get();
    f.resume_next = false;
    FrameSwitch sw(frame_, &f);
    RunBlock(m.top->body);
  } else {
    FrameSwitch sw(frame_, &global_frame_);
    RunModuleTop(m);
  }
}

// Parses against the running procedure and evaluates in the current frame. The expression tree is
// freed when this returns.
Value Runtime::Eval(std::string_view expression) {
  DynamicScope scope;
  if (frame_->proc && frame_->proc->kind != Procedure::kTopLevel) scope.procedure = frame_->proc;
  ExprPtr e = ParseExpression(expression, scope);
  return e->Eval(*this);
}

// ---------------------------------------------------------------- names

void Runtime::ResolveSlow(NameExpr* n) {
  if (GlobalEntry* g = FindGlobal(n->lower)) {
    n->binding = Binding::kGlobal;
    n->global = g;
    return;
  }
  if (const BuiltinFunction* b = FindBuiltin(n->lower)) {
    n->binding = Binding::kBuiltin;
    n->builtin = b;
    return;
  }
  // Without Option Explicit, "x = 1" in a procedure uses x's implicit local slot; in top-level
  // code it creates a global variable x.
  bool explicit_names = frame_->proc && frame_->proc->option_explicit;
  if (explicit_names) Throw(kErrUndefinedVariable, n->name);
  if (n->implicit_slot >= 0) {
    n->binding = Binding::kLocal;
    n->slot = n->implicit_slot;
    return;
  }
  n->binding = Binding::kGlobal;
  n->global = AddGlobal(n->lower, GlobalEntry::kVariable);
}

// Returns the variable's storage, following a by-reference slot through Deref so writes reach the
// caller's variable. Procedures, classes, built-ins and class members have no storage and give
// null.
Value* Runtime::StorageSlow(NameExpr* n) {
  Resolve(n);
  switch (n->binding) {
    case Binding::kLocal: return &frame_->slots[n->slot].Deref();
    case Binding::kField: return &frame_->me->fields()[n->slot].Deref();
    case Binding::kGlobal:
      // Constants do return storage; Assign checks the kind separately before it writes.
      if (n->global->kind == GlobalEntry::kVariable || n->global->kind == GlobalEntry::kConstant)
        return &n->global->value;
      return nullptr;
    default: return nullptr;
  }
}

Value LiteralExpr::Eval(Runtime&) { return value; }

// A bare procedure name calls the procedure with no arguments. A built-in is called with none, but
// only when it needs none. An unresolved name is resolved and then dispatched again, once.
Value NameExpr::Eval(Runtime& rt) {
  switch (binding) {
    case Binding::kLocal: return rt.frame()->slots[slot].Deref();
    case Binding::kField: return rt.frame()->me->fields()[slot].Deref();
    case Binding::kGlobal:
      switch (global->kind) {
        case GlobalEntry::kVariable:
        case GlobalEntry::kConstant: return global->value;
        case GlobalEntry::kProcedure: return rt.CallProcedure(*global->proc, nullptr, {});
        default: Throw(kErrTypeMismatch, name);
      }
    // A bare member name inside class code goes through Invoke as a property get or a method.
    case Binding::kClassMember:
      return rt.frame()->me->Invoke(rt, slot, kInvokeGet | kInvokeMethod, {});
    case Binding::kBuiltin:
      if (builtin->min_args > 0) Throw(kErrWrongArgCount, name);
      return builtin->fn(rt, {});
    case Binding::kUnresolved:
      rt.Resolve(this);
      return Eval(rt);
  }
  return Value();
}

Value ParenExpr::Eval(Runtime& rt) { return inner->Eval(rt); }

Value MeExpr::Eval(Runtime& rt) {
  // Me is set only in frames that run class code.
  if (!rt.frame()->me) Throw(kErrObjectRequired, "Me");
  return Value::FromObject(rt.frame()->me);
}

Value NewExpr::Eval(Runtime& rt) { return rt.NewObject(lower, class_name); }

// Not on a Boolean stays Boolean without going through ApplyUnary; objects are reduced to their
// default value first.
Value UnaryExpr::Eval(Runtime& rt) {
  Value v = operand->Eval(rt);
  if (v.type() == Type::kBoolean && op == Op::kNot) return Value::Boolean(v.int32() == 0);
  if (v.IsObject()) v = rt.DefaultValue(v);
  return ApplyUnary(op, v);
}

namespace {

// Integer types are written with to_chars; 16 bytes hold any int32 with its sign (at most 11
// characters).
void AppendText(std::string* out, const Value& v) {
  switch (v.type()) {
    case Type::kString: out->append(v.str()); break;
    case Type::kInteger:
    case Type::kLong:
    case Type::kByte: {
      char buf[16];
      // Formats the 32-bit value directly, so no temporary string is made for numbers.
      auto res = std::to_chars(buf, buf + sizeof buf, v.int32());
      out->append(buf, static_cast<size_t>(res.ptr - buf));
      break;
    }
    default: out->append(ToConcatText(v)); break;
  }
}

}  // namespace

namespace {

// Literals and plain locals are read in place; anything else is evaluated into `tmp`.
bool ReadsInPlace(const Expr* e) {
  return e->kind == ExprKind::kLiteral ||
         (e->kind == ExprKind::kName &&
          static_cast<const NameExpr*>(e)->binding == Binding::kLocal);
}

// The returned reference points into the literal, the frame's slot, or tmp. It stays valid only
// while tmp lives and the slot is not written.
inline __attribute__((always_inline)) const Value& EvalRef(Runtime& rt, Expr* e, Value& tmp) {
  if (e->kind == ExprKind::kLiteral) return static_cast<LiteralExpr*>(e)->value;
  if (e->kind == ExprKind::kName) {
    auto* n = static_cast<NameExpr*>(e);
    if (n->binding == Binding::kLocal) return rt.frame()->slots[n->slot].Deref();
  }
  tmp = e->Eval(rt);
  return tmp;
}

// The result type follows the operands. Integer op Integer stays Integer within 16 bits, otherwise
// it becomes Long within 32 bits, otherwise Double. For example, Integer 30000 + Integer 30000
// gives Long 60000, and Long 2147483647 + 1 gives Double. The operands are computed in int64, so
// even a product of two int32 values cannot overflow.
Value FitInteger(int64_t n, bool small) {
  if (small && n >= -32768 && n <= 32767) return Value::Integer(static_cast<int32_t>(n));
  if (n >= INT32_MIN && n <= INT32_MAX) return Value::Long(static_cast<int32_t>(n));
  return Value::Double(static_cast<double>(n));
}

}  // namespace

// Everything but Integer/Long arithmetic on operands read in place.
[[gnu::noinline]] Value BinaryExpr_Slow(Runtime& rt, BinaryExpr* self, const Value& a,
                                        const Value& b) {
  // Called from Combine once its integer table does not decide the result.
  const Op op = self->op;
  Type ty_a = a.type(), ty_b = b.type();
  // Fast paths: Integer and Long arithmetic and comparisons.
  if ((ty_a == Type::kInteger || ty_a == Type::kLong) &&
      (ty_b == Type::kInteger || ty_b == Type::kLong)) {
    int64_t x = a.int32(), y = b.int32();
    bool small = ty_a == Type::kInteger && ty_b == Type::kInteger;
    switch (op) {
      case Op::kAdd: return FitInteger(x + y, small);
      case Op::kSub: return FitInteger(x - y, small);
      case Op::kMul: return FitInteger(x * y, small);
      case Op::kEq: return Value::Boolean(x == y);
      case Op::kNe: return Value::Boolean(x != y);
      case Op::kLt: return Value::Boolean(x < y);
      case Op::kLe: return Value::Boolean(x <= y);
      case Op::kGt: return Value::Boolean(x > y);
      case Op::kGe: return Value::Boolean(x >= y);
      case Op::kMod:
        if (y != 0) return FitInteger(x % y, small);
        break;
      case Op::kIntDiv:
        if (y != 0) return FitInteger(x / y, small);
        break;
      default: break;
    }
  } else if (ty_a == Type::kString && ty_b == Type::kString) {
    // For two strings, & and + both concatenate and = and <> compare the bytes exactly. Other
    // comparisons of two strings go on to ApplyBinary.
    if (op == Op::kConcat || op == Op::kAdd) {
      std::string s;
      s.reserve(a.str().size() + b.str().size());
      s += a.str();
      s += b.str();
      return Value::String(std::move(s));
    }
    if (op == Op::kEq) return Value::Boolean(a.str() == b.str());
    if (op == Op::kNe) return Value::Boolean(a.str() != b.str());
  } else if (ty_a == Type::kDouble && ty_b == Type::kDouble) {
    // Two Doubles get only + - * < > here; every other operator falls through to ApplyBinary.
    double x = a.dbl(), y = b.dbl();
    switch (op) {
      case Op::kAdd: return Value::Double(x + y);
      case Op::kSub: return Value::Double(x - y);
      case Op::kMul: return Value::Double(x * y);
      case Op::kLt: return Value::Boolean(x < y);
      case Op::kGt: return Value::Boolean(x > y);
      default: break;
    }
  }
  // Concatenates a string with any non-object, non-array operand (both types below kObject in Type
  // order). For example, "n=" & 5 gives "n=5".
  if (op == Op::kConcat && (ty_a == Type::kString || ty_b == Type::kString) &&
      ty_a < Type::kObject && ty_b < Type::kObject) {
    std::string text;
    AppendText(&text, a);
    AppendText(&text, b);
    return Value::String(std::move(text));
  }
  // Is needs two object values and compares their identity, so Nothing Is Nothing is true because
  // both pointers are null.
  if (op == Op::kIs) {
    if (!a.IsObject() || !b.IsObject()) Throw(kErrObjectRequired);
    return Value::Boolean(a.obj() == b.obj());
  }
  // Is has already been handled above, since it must compare the objects themselves rather than
  // their default values.
  if (ty_a == Type::kObject || ty_b == Type::kObject) {
    Value x = ty_a == Type::kObject ? rt.DefaultValue(a) : a;
    Value y = ty_b == Type::kObject ? rt.DefaultValue(b) : b;
    return ApplyBinary(op, x, y, self->left_literal, self->right_literal);
  }
  return ApplyBinary(op, a, b, self->left_literal, self->right_literal);
}

namespace {

// Evaluates the whole condition into a value. Booleans are read directly, objects are reduced to
// their default value, and Null is treated as false.
[[gnu::noinline]] bool ConditionSlow(Runtime& rt, Expr* cond) {
  Value tmp = cond->Eval(rt);
  if (tmp.type() == Type::kBoolean) return tmp.int32() != 0;
  return IsTruthy(tmp.IsObject() ? rt.DefaultValue(tmp) : tmp);
}

// The caller must already have checked ReadsInPlace; a name here is taken to be a bound local.
const Value& InPlaceOperand(Runtime& rt, Expr* e) {
  if (e->kind == ExprKind::kLiteral) return static_cast<LiteralExpr*>(e)->value;
  return rt.frame()->slots[static_cast<NameExpr*>(e)->slot].Deref();
}

// The truth of a condition; comparisons of Integer/Long locals and literals are decided
// without making a Boolean value.
inline bool Condition(Runtime& rt, Expr* cond) {
  // For example, "i < n" with locals Integer 3 and Long 10 is decided as 3 < 10 in int32, with no
  // Value made. Any other condition is evaluated in full by ConditionSlow.
  if (cond->kind == ExprKind::kBinary) {
    auto* b = static_cast<BinaryExpr*>(cond);
    if (b->op >= Op::kEq && b->op <= Op::kGe && ReadsInPlace(b->left.get()) &&
        ReadsInPlace(b->right.get())) {
      const Value& x = InPlaceOperand(rt, b->left.get());
      const Value& y = InPlaceOperand(rt, b->right.get());
      if ((x.type() == Type::kInteger || x.type() == Type::kLong) &&
          (y.type() == Type::kInteger || y.type() == Type::kLong)) {
        int32_t p = x.int32(), q = y.int32();
        switch (b->op) {
          case Op::kEq: return p == q;
          case Op::kNe: return p != q;
          case Op::kLt: return p < q;
          case Op::kLe: return p <= q;
          case Op::kGt: return p > q;
          default: return p >= q;
        }
      }
    }
  }
  return ConditionSlow(rt, cond);
}

}  // namespace

namespace {

// Holds the same integer table as BinaryExpr_Slow, kept inline here; all other types and zero
// divisors go to the slow path.
inline __attribute__((always_inline)) Value Combine(Runtime& rt, BinaryExpr* self,
                                                    const Value& a, const Value& b) {
  Type ty_a = a.type(), ty_b = b.type();
  if ((ty_a == Type::kInteger || ty_a == Type::kLong) &&
      (ty_b == Type::kInteger || ty_b == Type::kLong)) {
    int64_t x = a.int32(), y = b.int32();
    bool small = ty_a == Type::kInteger && ty_b == Type::kInteger;
    switch (self->op) {
      case Op::kAdd: return FitInteger(x + y, small);
      case Op::kSub: return FitInteger(x - y, small);
      case Op::kMul: return FitInteger(x * y, small);
      case Op::kEq: return Value::Boolean(x == y);
      case Op::kNe: return Value::Boolean(x != y);
      case Op::kLt: return Value::Boolean(x < y);
      case Op::kLe: return Value::Boolean(x <= y);
      case Op::kGt: return Value::Boolean(x > y);
      case Op::kGe: return Value::Boolean(x >= y);
      case Op::kMod:
        if (y != 0) return FitInteger(x % y, small);
        break;
      case Op::kIntDiv:
        if (y != 0) return FitInteger(x / y, small);
        break;
      default: break;
    }
  }
  return BinaryExpr_Slow(rt, self, a, b);
}

// The same reading as InPlaceOperand, for operands ReadsInPlace has accepted.
const Value& InPlace(Runtime& rt, Expr* e) {
  if (e->kind == ExprKind::kLiteral) return static_cast<LiteralExpr*>(e)->value;
  return rt.frame()->slots[static_cast<NameExpr*>(e)->slot].Deref();
}

}  // namespace

Value BinaryExpr::Eval(Runtime& rt) {
  Expr* l = left.get();
  Expr* r = right.get();
  // Literals and locals are read in place; the left operand only when evaluating the right
  // one cannot change it. Other operands are evaluated straight into their values.
  if (ReadsInPlace(r)) {
    // The right operand is read before the check on the left. It is read again below when the left
    // operand is not in place.
    const Value& b = InPlace(rt, r);
    if (ReadsInPlace(l)) return Combine(rt, this, InPlace(rt, l), b);
    Value a = l->Eval(rt);
    // The right local is read again after the left operand ran, because evaluating the left one (a
    // call, say) may have written that local through a by-reference argument.
    return Combine(rt, this, a, InPlace(rt, r));
  }
  Value a = l->Eval(rt);
  Value b = r->Eval(rt);
  return Combine(rt, this, a, b);
}

namespace {

// Integer arithmetic and comparisons of locals and literals (n - 1, i < n) straight into
// `out`, as BinaryExpr::Eval would give them; false for anything else, leaving `out` alone.
// Arguments of procedure calls use it to skip a virtual call and its stack frame.
inline __attribute__((always_inline)) bool TryIntegerBinary(Runtime& rt, Expr* e, Value* out) {
  if (e->kind != ExprKind::kBinary) return false;
  auto* self = static_cast<BinaryExpr*>(e);
  Expr* l = self->left.get();
  Expr* r = self->right.get();
  if (!ReadsInPlace(l) || !ReadsInPlace(r)) return false;
  const Value& a = InPlace(rt, l);
  const Value& b = InPlace(rt, r);
  Type ty_a = a.type(), ty_b = b.type();
  if ((ty_a != Type::kInteger && ty_a != Type::kLong) ||
      (ty_b != Type::kInteger && ty_b != Type::kLong))
    return false;
  int64_t x = a.int32(), y = b.int32();
  bool small = ty_a == Type::kInteger && ty_b == Type::kInteger;
  switch (self->op) {
    case Op::kAdd: new (out) Value(FitInteger(x + y, small)); return true;
    case Op::kSub: new (out) Value(FitInteger(x - y, small)); return true;
    case Op::kMul: new (out) Value(FitInteger(x * y, small)); return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- blocks

// Notes the failing statement's place in an error that has none yet; true when the frame
// runs On Error Resume Next and the error was recorded in Err instead.
bool Runtime::StatementFailed(ScriptException& e, const Stmt& s) {
  if (e.error.line == 0) {
    e.error.line = s.line;
    e.error.column = s.column;
    const Module* mod = frame_->proc ? frame_->proc->module : nullptr;
    if (mod && s.line > 0 && s.line <= static_cast<int>(mod->lines.size()))
      e.error.text = mod->lines[s.line - 1];
  }
  if (e.fatal || !frame_->resume_next) return false;
  err_->Set(e.error);
  return true;
}

// Runs the statements of a block. Inlined into procedure calls and If, the constructs a
// recursive function passes through on every call.
inline __attribute__((always_inline)) Flow Runtime::RunStatements(Block& block) {
  // A flow other than normal (an Exit, for instance) returns at once to the enclosing construct.
  for (auto& s : block) {
    try {
      Flow f = s->Exec(*this);
      if (f != Flow::kNormal) return f;
    } catch (ScriptException& e) {
      // Under On Error Resume Next the failed statement is skipped and the loop goes on with the
      // next one.
      if (!StatementFailed(e, *s)) throw;
    }
  }
  return Flow::kNormal;
}

// ---------------------------------------------------------------- calls

Value Runtime::DefaultValue(const Value& v) {
  if (!v.IsObject()) return v;
  if (!v.obj()) Throw(kErrObjectNotSet);
  Value r = v.obj()->Invoke(*this, kDefaultMember, kInvokeGet | kInvokeMethod, {});
  if (r.IsObject()) return DefaultValue(r);
  return r;
}

// With references, a name that has storage is passed as a Ref, so a ByRef callee writes into that
// variable. Expressions and properties are passed as values. out must hold as many elements as
// args.
void Runtime::EvalArgs(std::vector<ExprPtr>& args, std::span<Value> out, bool references) {
  for (size_t i = 0; i < args.size(); ++i) {
    Expr* a = args[i].get();
    if (references && a->kind == ExprKind::kName) {
      if (Value* s = Storage(static_cast<NameExpr*>(a))) {
        out[i] = Value::Ref(s);
        continue;
      }
    }
    out[i] = a->Eval(*this);
  }
}

namespace {

// The slots of one call: on the C stack for small procedures, constructed only as far as
// the procedure uses them.
class SlotArray {
 public:
  // Builds every slot at once, for callers that assign the arguments afterwards.
  explicit SlotArray(int n) : SlotArray(n, 0) { Finish(); }
  // Leaves the first `pending` slots to Emplace, then Finish constructs the rest; until
  // then only the emplaced slots are destroyed by an error.
  SlotArray(int n, size_t pending) : n_(n) {
    // The heap path default-constructs all n values, so built_ is already n and Emplace assigns.
    // The inline path constructs nothing until Emplace and Finish.
    if (n_ > kInlineSlots) {
      heap_ = std::make_unique<Value[]>(static_cast<size_t>(n_));
      slots_ = heap_.get();
      built_ = n_;
    } else {
      slots_ = reinterpret_cast<Value*>(inline_);
      (void)pending;
    }
  }
  // Must be called for slots 0, 1, 2 … in order, since built_ = i + 1 assumes every earlier slot
  // is constructed.
  void Emplace(size_t i, Value v) {
    if (heap_) {
      slots_[i] = std::move(v);
      return;
    }
    new (&slots_[i]) Value(std::move(v));
    built_ = static_cast<int>(i) + 1;
  }
  // Constructs the slots Emplace left, all of them Empty.
  void Finish() {
    if (heap_) return;
    // Locals, so that the stores into the slots need not reload the bounds.
    Value* slots = slots_;
    for (int i = built_, n = n_; i < n; ++i) new (&slots[i]) Value();
    built_ = n_;
  }
  // Destroys only the constructed inline slots, which is what makes an error in the middle of
  // argument evaluation leave nothing half-built.
  ~SlotArray() {
    if (!heap_) {
      Value* slots = slots_;
      for (int i = 0, n = built_; i < n; ++i) slots[i].~Value();
    }
  }
  SlotArray(const SlotArray&) = delete;
  SlotArray& operator=(const SlotArray&) = delete;
  Value* get() { return slots_; }

 private:
  int n_;
  int built_ = 0;
  Value* slots_;
  std::unique_ptr<Value[]> heap_;
  alignas(Value) unsigned char inline_[kInlineSlots * sizeof(Value)];
};

// Pairs LeaveCall with the EnterCall made just before it, so the depth is undone even when the
// body throws.
struct DepthGuard {
  Runtime* rt;
  ~DepthGuard() { rt->LeaveCall(); }
};

}  // namespace

// The out-of-line form, used by EvalCall.
Value Runtime::EvalArgsAndCall(const Procedure& p, ClassInstance* me,
                               std::vector<ExprPtr>& args) {
  return CallInline(p, me, args);
}

// EvalArgsAndCall, inlined into the call expression so that a script call costs one C++
// call less.
inline __attribute__((always_inline)) Value Runtime::CallInline(const Procedure& p,
                                                                 ClassInstance* me,
                                                                 std::vector<ExprPtr>& args) {
  // The argument count is checked before EnterCall, so a wrong call does not count toward the call
  // depth.
  const size_t n_args = args.size();
  // Compared as an end pointer: the element count of params would need a division.
  if (p.params.data() + n_args != p.params.data() + p.params.size()) [[unlikely]]
    Throw(kErrWrongArgCount, p.name);
  // Procedures with more slots than the stack buffer holds go to EvalArgsAndCallLarge before any
  // slot is built.
  if (p.num_slots > kInlineSlots) [[unlikely]] return EvalArgsAndCallLarge(p, me, args);
  EnterCall();
  DepthGuard depth_guard{this};
  // The slots live on the C stack. Each argument is evaluated in the caller's frame and
  // constructed straight into its slot (no temporary to move and destroy); `built` counts
  // the constructed slots so that an error in a later argument destroys just those.
  struct InlineSlots {
    alignas(Value) unsigned char bytes[kInlineSlots * sizeof(Value)];
    int built = 0;
    Value* get() { return reinterpret_cast<Value*>(bytes); }
    ~InlineSlots() {
      Value* v = get();
      for (int i = 0, n = built; i < n; ++i) v[i].~Value();
    }
  } storage;
  Value* slots = storage.get();
  const Procedure::Param* params = p.params.data();
  ExprPtr* arg = args.data();
  // frame_ is still the caller's frame here (the switch comes later), so every name in the
  // arguments resolves against the caller.
  for (size_t i = 0; i < n_args; ++i) {
    Expr* a = arg[i].get();
    // A ByRef parameter given a variable receives a Ref to that variable. Anything else, including
    // ByVal parameters, is evaluated into a plain value.
    if (a->kind == ExprKind::kName && params[i].by_ref) {
      if (Value* s = Storage(static_cast<NameExpr*>(a))) {
        new (&slots[i]) Value(Value::Ref(s));
        storage.built = static_cast<int>(i) + 1;
        continue;
      }
    }
    if (!TryIntegerBinary(*this, a, &slots[i])) new (&slots[i]) Value(a->Eval(*this));
    storage.built = static_cast<int>(i) + 1;
  }
  // The other slots start Empty; at most a few, so a jump into straight-line code.
  Value* rest = slots + n_args;
  // The difference is the number of locals. For example, 2 arguments and 5 slots take case 3 and
  // construct rest[2], rest[1] and rest[0].
  switch (p.num_slots - static_cast<int>(n_args)) {
    case 8: new (&rest[7]) Value(); [[fallthrough]];
    case 7: new (&rest[6]) Value(); [[fallthrough]];
    case 6: new (&rest[5]) Value(); [[fallthrough]];
    case 5: new (&rest[4]) Value(); [[fallthrough]];
    case 4: new (&rest[3]) Value(); [[fallthrough]];
    case 3: new (&rest[2]) Value(); [[fallthrough]];
    case 2: new (&rest[1]) Value(); [[fallthrough]];
    case 1: new (&rest[0]) Value(); [[fallthrough]];
    default: break;
  }
  static_assert(kInlineSlots == 8, "one case for each slot kept on the C stack");
  // From here on, the destructor of storage destroys every slot.
  storage.built = p.num_slots;
  Frame f;
  f.slots = slots;
  f.proc = &p;
  f.me = me;
  // Declared before the switch, so the frame is restored before the object reference is released.
  Value keep_me;
  if (me) keep_me = Value::FromObject(me);  // the object lives while its code runs
  FrameSwitch sw(frame_, &f);
  // Runs the body through the inlined RunStatements rather than RunBlock, to save a call.
  RunStatements(const_cast<Block&>(p.body));
  // A Function's result is moved out of its slot before the slots are destroyed. A Sub has no
  // result slot and gives Empty.
  if (p.result_slot >= 0) return std::move(slots[p.result_slot]);
  return Value();
}

// EvalArgsAndCall for procedures with more slots than fit on the C stack.
Value Runtime::EvalArgsAndCallLarge(const Procedure& p, ClassInstance* me,
                                    std::vector<ExprPtr>& args) {
  size_t n_args = args.size();
  EnterCall();
  DepthGuard depth_guard{this};
  // Arguments are evaluated in the caller's frame, straight into the callee's slots.
  SlotArray slot_array(p.num_slots, n_args);
  Value* slots = slot_array.get();
  for (size_t i = 0; i < n_args; ++i) {
    Expr* a = args[i].get();
    if (p.params[i].by_ref && a->kind == ExprKind::kName) {
      if (Value* s = Storage(static_cast<NameExpr*>(a))) {
        slot_array.Emplace(i, Value::Ref(s));
        continue;
      }
    }
    slot_array.Emplace(i, a->Eval(*this));
  }
  // Constructs the remaining local slots as Empty before the body runs.
  slot_array.Finish();
  Frame f;
  f.slots = slots;
  f.proc = &p;
  f.me = me;
  Value keep_me;
  if (me) keep_me = Value::FromObject(me);  // the object lives while its code runs
  FrameSwitch sw(frame_, &f);
  RunBlock(const_cast<Block&>(p.body));
  if (p.result_slot >= 0) return std::move(slots[p.result_slot]);
  return Value();
}

// Calls with values that are already evaluated, as used by Run, Class_Initialize, Class_Terminate
// and ClassInstance::Invoke. Every slot is constructed first and then assigned.
Value Runtime::CallProcedure(const Procedure& p, ClassInstance* me, std::span<Value> args) {
  if (args.size() != p.params.size()) Throw(kErrWrongArgCount, p.name);
  EnterCall();
  DepthGuard depth_guard{this};
  SlotArray slot_array(p.num_slots);
  Value* slots = slot_array.get();
  for (size_t i = 0; i < args.size(); ++i) {
    // A Ref argument stays a Ref for a ByRef parameter, so the caller's variable changes. A ByVal
    // parameter gets a copy of the referenced value.
    if (args[i].IsRef()) {
      if (p.params[i].by_ref) slots[i] = args[i];
      else slots[i] = *args[i].ref();
    } else {
      slots[i] = std::move(args[i]);
    }
  }
  Frame f;
  f.slots = slots;
  f.proc = &p;
  f.me = me;
  Value keep_me;
  if (me) keep_me = Value::FromObject(me);  // the object lives while its code runs
  FrameSwitch sw(frame_, &f);
  RunBlock(const_cast<Block&>(p.body));
  if (p.result_slot >= 0) return std::move(slots[p.result_slot]);
  return Value();
}

// Integer and Long indices are used as they are; others go through ToLong, and objects are reduced
// to their default value first.
int32_t Runtime::IndexOf(Expr* e) {
  Value tmp;
  const Value& ix = EvalRef(*this, e, tmp);
  if (ix.type() == Type::kInteger || ix.type() == Type::kLong) return ix.int32();
  return ToLong(ix.IsObject() ? DefaultValue(ix) : ix);
}

// Works with up to 64 dimensions, using the fixed index buffer. The index count must equal the
// array's dimensions, and a negative Offset means an index is out of range. The element is
// returned as a Value.
Value Runtime::IndexArray(const Value& array, std::span<Value> indices) {
  ArrayData* a = array.arr();
  int32_t idx[64];
  if (indices.size() != a->upper.size() || indices.size() > 64) Throw(kErrSubscript);
  for (size_t i = 0; i < indices.size(); ++i) {
    Value ix = indices[i].IsObject() ? DefaultValue(indices[i]) : Value(indices[i].Deref());
    idx[i] = ToLong(ix);
  }
  int64_t off = a->Offset(std::span<const int32_t>(idx, indices.size()));
  if (off < 0) Throw(kErrSubscript);
  return a->items[static_cast<size_t>(off)];
}

// Dispatches a call on what its target is. kind is kInvokeMethod for call statements and
// get-or-method inside expressions.
Value Runtime::EvalCall(CallExpr* c, int kind) {
  Expr* t = c->target.get();
  if (t->kind == ExprKind::kName) {
    auto* n = static_cast<NameExpr*>(t);
    Resolve(n);
    switch (n->binding) {
      case Binding::kGlobal:
        // A global procedure is called directly. A class name used as a call is a type mismatch. A
        // global variable falls through to its storage below.
        if (n->global->kind == GlobalEntry::kProcedure)
          return EvalArgsAndCall(*n->global->proc, nullptr, c->args);
        if (n->global->kind == GlobalEntry::kClass) Throw(kErrTypeMismatch, n->name);
        break;
      // Members of the current class receive variables by reference, so their ByRef parameters can
      // write back.
      case Binding::kClassMember: {
        ClassInstance* me = frame_->me;
        ArgBuffer args(c->args.size());
        EvalArgs(c->args, args.span(), true);
        return me->Invoke(*this, n->slot, kind, args.span());
      }
      case Binding::kBuiltin: {
        const BuiltinFunction* b = n->builtin;
        int count = static_cast<int>(c->args.size());
        // A negative max_args means no upper limit. Built-ins always receive values, never
        // references.
        if (count < b->min_args || (b->max_args >= 0 && count > b->max_args))
          Throw(kErrWrongArgCount, n->name);
        ArgBuffer buf(c->args.size());
        for (size_t i = 0; i < c->args.size(); ++i) buf[i] = c->args[i]->Eval(*this);
        return b->fn(*this, buf.span());
      }
      default: break;
    }
    Value* var = Storage(n);
    if (var->IsArray()) {
      // Indices start at 0. For example, after Dim a(2) the upper bound is 2, so a(3) or a(-1)
      // raises a subscript error.
      if (c->args.size() == 1) {  // the common a(i)
        int32_t i = IndexOf(c->args[0].get());
        var = Storage(n);  // evaluating the index may have changed it
        if (!var->IsArray()) Throw(kErrTypeMismatch, n->name);
        const ArrayData* a = var->arr();
        if (a->upper.size() != 1 || i < 0 || i > a->upper[0]) Throw(kErrSubscript);
        return a->items[static_cast<size_t>(i)];
      }
      ArgBuffer buf(c->args.size());
      for (size_t i = 0; i < c->args.size(); ++i) buf[i] = c->args[i]->Eval(*this);
      var = Storage(n);
      if (!var->IsArray()) Throw(kErrTypeMismatch, n->name);
      return IndexArray(*var, buf.span());
    }
    // A variable holding an object forwards the call to the object's default member.
    if (var->IsObject()) {
      ArgBuffer args(c->args.size());
      EvalArgs(c->args, args.span(), false);
      var = Storage(n);  // the arguments may have changed it
      if (!var->IsObject()) Throw(kErrObjectRequired, n->name);
      if (!var->obj()) Throw(kErrObjectNotSet, n->name);
      return var->obj()->Invoke(*this, kDefaultMember, kind, args.span());
    }
    // A variable that is not an array, not an object, and given no arguments, as in x(), gives its
    // own value.
    if (c->args.empty()) return *var;
    Throw(kErrTypeMismatch, n->name);
  }
  if (t->kind == ExprKind::kMember) {
    auto* m = static_cast<MemberExpr*>(t);
    // A local object variable is used in place. Native objects run no script code, and a
    // script object keeps itself alive while its code runs, so nothing frees it under us.
    Value tmp;
    // A member with no object expression is ".Name" inside a With block, which reads the frame's
    // With slot.
    const Value& obj = !m->object ? frame_->slots[m->with_slot] : EvalRef(*this, m->object.get(), tmp);
    // Only objects that declare TakesReferences receive variables by reference.
    bool refs = obj.IsObject() && obj.obj() && obj.obj()->TakesReferences();
    ArgBuffer args(c->args.size());
    EvalArgs(c->args, args.span(), refs);
    return InvokeObject(obj, m, kind, args.span());
  }
  // Any other target is evaluated, then indexed when it is an array or called through its default
  // member when it is an object.
  Value v = t->Eval(*this);
  ArgBuffer args(c->args.size());
  EvalArgs(c->args, args.span(), false);
  if (v.IsArray()) return IndexArray(v, args.span());
  if (v.IsObject()) {
    if (!v.obj()) Throw(kErrObjectNotSet);
    return v.obj()->Invoke(*this, kDefaultMember, kind, args.span());
  }
  Throw(kErrTypeMismatch);
}

Value CallExpr::Eval(Runtime& rt) {
  // Calls of global procedures go straight to the call; the rest (array elements, methods,
  // built-ins) leave before it so that they do not pay for its stack frame.
  if (target->kind != ExprKind::kName) return rt.EvalCall(this, kInvokeGet | kInvokeMethod);
  auto* n = static_cast<NameExpr*>(target.get());
  if (n->binding != Binding::kGlobal || n->global->kind != GlobalEntry::kProcedure)
    return rt.EvalCall(this, kInvokeGet | kInvokeMethod);
  // Inlines the whole call into this node's evaluation.
  return rt.CallInline(*n->global->proc, nullptr, args);
}

Value Runtime::ObjectOf(MemberExpr* m) {
  // Inside a With block this is a copy of the With slot, so the object stays referenced for the
  // member call.
  if (!m->object) return frame_->slots[m->with_slot];
  return m->object->Eval(*this);
}

// Reports the object's variable name, when there is one, in the "object required" error.
Value Runtime::InvokeObject(const Value& target, MemberExpr* site, int kind,
                            std::span<Value> args) {
  if (!target.IsObject()) {
    std::string what = site ? site->name : std::string();
    if (site && site->object && site->object->kind == ExprKind::kName)
      what = static_cast<NameExpr*>(site->object.get())->name;
    Throw(kErrObjectRequired, what);
  }
  Object* o = target.obj();
  if (!o) Throw(kErrObjectNotSet, site ? site->name : std::string());
  // With no call site, the object's default member is invoked.
  int member = kDefaultMember;
  if (site) {
    const void* family = o->Family();
    // The member id is cached per call site and keyed by the object's Family. A site reached by an
    // object of another family looks the member up again and replaces the cache.
    if (site->cached_family == family) {
      member = site->cached_member;
    } else {
      member = o->FindMember(site->lower);
      if (member == kUnknownMember) Throw(kErrNoSuchMember, site->name);
      site->cached_family = family;
      site->cached_member = member;
    }
  }
  // Every caller holds `target` in a value of its own, so the object outlives the call.
  return o->Invoke(*this, member, kind, args);
}

// A member read with no arguments, as in obj.Name.
Value Runtime::EvalMember(MemberExpr* m, int kind) {
  Value obj = ObjectOf(m);
  return InvokeObject(obj, m, kind, {});
}

Value MemberExpr::Eval(Runtime& rt) { return rt.EvalMember(this, kInvokeGet | kInvokeMethod); }

// A script class wins. Only when none is defined does "regexp" fall back to the built-in RegExp
// factory.
Value Runtime::NewObject(const std::string& lower_class_name, const std::string& written) {
  GlobalEntry* g = FindGlobal(lower_class_name);
  if ((!g || g->kind != GlobalEntry::kClass) && lower_class_name == "regexp")
    return CreateObject("VBScript.RegExp");  // the one built-in class
  if (!g || g->kind != GlobalEntry::kClass) Throw(kErrClassNotDefined, written);
  // The instance gets the current alive_ flag, which Reset and the destructor clear to stop its
  // Class_Terminate.
  auto* inst = new ClassInstance(this, g->cls, alive_);
  // The value holds the instance before Class_Initialize runs. If Class_Initialize throws, this
  // value releases the instance.
  Value v = Value::FromObject(inst);
  if (g->cls->initialize) CallProcedure(*g->cls->initialize, inst, {});
  return v;
}

// Factories are looked up by lower-cased prog id; a factory that returns null raises the same
// "cannot create" error as an unknown id.
Value Runtime::CreateObject(const std::string& prog_id) {
  auto it = factories_.find(ToLower(prog_id));
  if (it == factories_.end()) Throw(kErrCantCreateObject, prog_id);
  Object* o = it->second(*this);
  if (!o) Throw(kErrCantCreateObject, prog_id);
  return Value::FromObject(o);
}

// ---------------------------------------------------------------- assignment

void Runtime::AssignElement(Value& var, std::span<Value> indices, Value v) {
  // Writes go through MutableArray rather than arr(), so a For Each holding the same array keeps
  // seeing the old elements.
  ArrayData* a = var.MutableArray();
  int32_t idx[64];
  // Up to 64 dimensions, and the index count must match the array's dimensions.
  if (indices.size() != a->upper.size() || indices.size() > 64) Throw(kErrSubscript);
  for (size_t i = 0; i < indices.size(); ++i) {
    Value ix = indices[i].IsObject() ? DefaultValue(indices[i]) : Value(indices[i].Deref());
    idx[i] = ToLong(ix);
  }
  int64_t off = a->Offset(std::span<const int32_t>(idx, indices.size()));
  if (off < 0) Throw(kErrSubscript);
  a->items[static_cast<size_t>(off)] = std::move(v);
}

// Set needs an object. Let reduces an object to its default value, so "x = obj" stores obj's
// default property, not the object.
void Runtime::Assign(Expr* target, Value v, bool is_set) {
  if (is_set) {
    if (!v.IsObject()) Throw(kErrObjectRequired);
  } else if (v.IsObject()) {
    v = DefaultValue(v);
  }
  if (v.IsArray() && v.arr()->fixed) {  // a copy of a fixed array is a dynamic one
    ArrayData* copy = NewArray(v.arr()->upper);
    copy->items = v.arr()->items;
    v = Value::FromArray(copy);
  }
  // Let and Set are passed through to property procedures, which ClassInstance::Invoke chooses by
  // this kind.
  int kind = is_set ? kInvokeSet : kInvokeLet;
  switch (target->kind) {
    case ExprKind::kName: {
      auto* n = static_cast<NameExpr*>(target);
      Resolve(n);
      // A bare member name inside class code assigns through the class's Property Let or Set.
      if (n->binding == Binding::kClassMember) {
        Value arg[1] = {std::move(v)};
        frame_->me->Invoke(*this, n->slot, kind, arg);
        return;
      }
      // Constants, procedures and classes refuse assignment.
      if (n->binding == Binding::kGlobal && n->global->kind != GlobalEntry::kVariable)
        Throw(kErrIllegalAssignment, n->name);
      Value* var = Storage(n);
      if (!var) Throw(kErrIllegalAssignment, n->name);
      // A fixed array cannot be replaced as a whole, only element by element.
      if (var->IsArray() && var->arr()->fixed) Throw(kErrArrayLocked, n->name);
      *var = std::move(v);
      return;
    }
    case ExprKind::kCall: {
      auto* c = static_cast<CallExpr*>(target);
      Expr* t = c->target.get();
      size_t n_args = c->args.size();
      ArgBuffer args(n_args + 1);  // the indices or arguments, then the value
      std::span<Value> all = args.span();
      std::span<Value> index = all.first(n_args);
      if (t->kind == ExprKind::kName) {
        auto* n = static_cast<NameExpr*>(t);
        Resolve(n);
        // Indexed member assignment inside a class passes the indices by reference and the value
        // last.
        if (n->binding == Binding::kClassMember) {
          EvalArgs(c->args, index, true);
          all[n_args] = std::move(v);
          frame_->me->Invoke(*this, n->slot, kind, all);
          return;
        }
        Value* var = Storage(n);
        if (!var) Throw(kErrIllegalAssignment, n->name);
        if (n_args == 1 && var->IsArray()) {  // the common a(i) = v
          int32_t i = IndexOf(c->args[0].get());
          var = Storage(n);  // evaluating the index may have changed it
          if (!var->IsArray()) Throw(kErrTypeMismatch, n->name);
          ArrayData* a = var->MutableArray();
          if (a->upper.size() != 1 || i < 0 || i > a->upper[0]) Throw(kErrSubscript);
          a->items[static_cast<size_t>(i)] = std::move(v);
          return;
        }
        // The general case: all indices are evaluated first, and only then is the variable looked
        // up again.
        EvalArgs(c->args, index, false);
        var = Storage(n);  // evaluating the indices may have changed it
        if (var->IsArray()) {
          AssignElement(*var, index, std::move(v));
          return;
        }
        // An object variable with arguments assigns through its default member, with the value
        // after the indices.
        if (var->IsObject()) {
          if (!var->obj()) Throw(kErrObjectNotSet, n->name);
          all[n_args] = std::move(v);
          var->obj()->Invoke(*this, kDefaultMember, kind, all);
          return;
        }
        Throw(kErrTypeMismatch, n->name);
      }
      // For obj.Item(i) = v the member is invoked with the indices followed by the value.
      if (t->kind == ExprKind::kMember) {
        auto* m = static_cast<MemberExpr*>(t);
        Value obj = ObjectOf(m);
        EvalArgs(c->args, index, false);
        all[n_args] = std::move(v);
        InvokeObject(obj, m, kind, all);
        return;
      }
      Throw(kErrIllegalAssignment);
    }
    // obj.Prop = v invokes the property with the value as its only argument.
    case ExprKind::kMember: {
      auto* m = static_cast<MemberExpr*>(target);
      Value obj = ObjectOf(m);
      Value arg[1] = {std::move(v)};
      InvokeObject(obj, m, kind, arg);
      return;
    }
    default: Throw(kErrIllegalAssignment);
  }
}

// ---------------------------------------------------------------- statements

Flow Runtime::RunBlock(Block& block) { return RunStatements(block); }

Flow AssignStmt::Exec(Runtime& rt) {
  // The common case first: a plain value into a plain local variable.
  if (append_parts.empty() && !is_set && target->kind == ExprKind::kName &&
      static_cast<NameExpr*>(target.get())->binding == Binding::kLocal) {
    auto* n = static_cast<NameExpr*>(target.get());
    Expr* e = value.get();
    // Only values below kObject, stored into a variable that is not an array, take the direct
    // store. Objects and arrays go through Assign, which reduces objects, copies fixed arrays and
    // refuses to overwrite a fixed array.
    if (!ReadsInPlace(e)) {
      // A computed value: made straight into `v`, then moved into the variable.
      Value v = e->Eval(rt);
      if (v.type() < Type::kObject) {
        Value& var = rt.frame()->slots[n->slot].Deref();
        if (!var.IsArray()) {
          var = std::move(v);
          return Flow::kNormal;
        }
      }
      rt.Assign(n, std::move(v), false);
      return Flow::kNormal;
    }
    const Value& v = InPlace(rt, e);
    if (v.type() < Type::kObject) {
      Value& var = rt.frame()->slots[n->slot].Deref();
      if (!var.IsArray()) {
        var = v;
        return Flow::kNormal;
      }
    }
  }
  // append_parts holds a statement of the form s = s & a & b. The parts are appended to the
  // variable in place when it already holds a string; otherwise the general paths below evaluate
  // the whole value.
  if (!append_parts.empty()) {
    auto* n = static_cast<NameExpr*>(target.get());
    Value* var = rt.Storage(n);
    if (var && var->IsString()) {
      // All parts first: one of them may read the variable, which must not see the append.
      Value parts[16];
      size_t count = append_parts.size();
      for (size_t i = 0; i < count; ++i) {
        parts[i] = append_parts[i]->Eval(rt);
        // Objects add their default value, while arrays cannot be appended.
        if (parts[i].IsObject()) parts[i] = rt.DefaultValue(parts[i]);
        if (parts[i].IsArray()) Throw(kErrTypeMismatch);
      }
      // Looked up again because evaluating the parts may have changed or retyped the variable.
      var = rt.Storage(n);
      if (var && var->IsString()) {
        std::string* text = var->MutableString();
        for (size_t i = 0; i < count; ++i) AppendText(text, parts[i]);
        return Flow::kNormal;
      }
    }
  }
  // Reached by a local target whose append could not be done in place.
  if (target->kind == ExprKind::kName && !is_set &&
      static_cast<NameExpr*>(target.get())->binding == Binding::kLocal) {
    // The common case: a plain value into a plain local variable.
    auto* n = static_cast<NameExpr*>(target.get());
    Expr* e = value.get();
    if (!ReadsInPlace(e)) {
      // A computed value: made straight into `v`, then moved into the variable.
      Value v = e->Eval(rt);
      if (v.type() < Type::kObject) {
        Value& var = rt.frame()->slots[n->slot].Deref();
        if (!var.IsArray()) {
          var = std::move(v);
          return Flow::kNormal;
        }
      }
      rt.Assign(target.get(), std::move(v), is_set);
      return Flow::kNormal;
    }
    Value tmp;
    const Value& v = EvalRef(rt, e, tmp);
    if (v.type() < Type::kObject) {
      Value& var = rt.frame()->slots[n->slot].Deref();
      if (!var.IsArray()) {
        // A value evaluated into tmp is moved, while one that refers to a literal or a slot is
        // copied.
        if (&v == &tmp) var = std::move(tmp);
        else var = v;
        return Flow::kNormal;
      }
    }
    // Copied into a new Value, since v may refer to the very storage Assign writes.
    rt.Assign(target.get(), Value(v), is_set);
    return Flow::kNormal;
  }
  rt.Assign(target.get(), value->Eval(rt), is_set);
  return Flow::kNormal;
}

// Call statements invoke with kInvokeMethod only, so Subs can be called and any result is dropped.
Flow CallStmt::Exec(Runtime& rt) {
  switch (call->kind) {
    case ExprKind::kCall: rt.EvalCall(static_cast<CallExpr*>(call.get()), kInvokeMethod); break;
    case ExprKind::kMember: rt.EvalMember(static_cast<MemberExpr*>(call.get()), kInvokeMethod); break;
    case ExprKind::kName: {
      auto* n = static_cast<NameExpr*>(call.get());
      rt.Resolve(n);
      if (n->binding == Binding::kGlobal && n->global->kind == GlobalEntry::kProcedure) {
        rt.CallProcedure(*n->global->proc, nullptr, {});
      } else if (n->binding == Binding::kClassMember) {
        rt.frame()->me->Invoke(rt, n->slot, kInvokeMethod, {});
      } else if (n->binding == Binding::kBuiltin) {
        // A built-in named alone is evaluated with no arguments.
        n->Eval(rt);
      } else {
        Value* v = rt.Storage(n);
        if (v && v->IsObject() && v->obj()) {
          // Copied so the object stays alive while its default member runs.
          Value obj = *v;
          obj.obj()->Invoke(rt, kDefaultMember, kInvokeMethod, {});
        } else {
          Throw(kErrTypeMismatch, n->name);
        }
      }
      break;
    }
    default: call->Eval(rt); break;
  }
  return Flow::kNormal;
}

// A name that already holds an array is skipped, so running Dim again, in a loop for example,
// keeps the array and its contents. Other names get a new fixed array.
Flow DimStmt::Exec(Runtime& rt) {
  for (auto& item : items) {
    Value* v = rt.Storage(item.target.get());
    if (!v || v->IsArray()) continue;
    ArrayData* a = NewArray(item.upper);
    a->fixed = true;
    *v = Value::FromArray(a);
  }
  return Flow::kNormal;
}

// Fixed arrays and arrays with locks above 0 refuse ReDim. With Preserve, the dimension count and
// every bound but the last must stay the same, and elements are copied by flat position up to the
// smaller size. For example, ReDim Preserve from a(2) to a(5) keeps the 3 old elements.
void Runtime::ReDim(Expr* target, std::vector<int32_t> upper, bool preserve) {
  if (target->kind != ExprKind::kName) Throw(kErrTypeMismatch);
  auto* n = static_cast<NameExpr*>(target);
  Value* var = Storage(n);
  if (!var) Throw(kErrIllegalAssignment, n->name);
  if (var->IsArray() && (var->arr()->fixed || var->arr()->locks > 0)) Throw(kErrArrayLocked, n->name);
  if (preserve && var->IsArray()) {
    ArrayData* old = var->arr();
    if (old->upper.size() != upper.size()) Throw(kErrSubscript, n->name);
    for (size_t d = 0; d + 1 < upper.size(); ++d) {
      if (old->upper[d] != upper[d]) Throw(kErrSubscript, n->name);
    }
    ArrayData* a = NewArray(upper);
    size_t keep = std::min(a->items.size(), old->items.size());
    for (size_t i = 0; i < keep; ++i) a->items[i] = old->items[i];
    *var = Value::FromArray(a);
    return;
  }
  *var = Value::FromArray(NewArray(std::move(upper)));
}

// Each bound is evaluated, reduced to a default value if it is an object, and converted with
// ToLong before ReDim runs.
Flow ReDimStmt::Exec(Runtime& rt) {
  for (auto& item : items) {
    std::vector<int32_t> upper;
    for (auto& e : item.upper) {
      Value v = e->Eval(rt);
      if (v.IsObject()) v = rt.DefaultValue(v);
      upper.push_back(ToLong(v));
    }
    rt.ReDim(item.target.get(), std::move(upper), preserve);
  }
  return Flow::kNormal;
}

// A locked array raises an error. A fixed array keeps its shape with every element reset, while a
// dynamic array is replaced.
void Runtime::Erase(Expr* target) {
  if (target->kind != ExprKind::kName) Throw(kErrTypeMismatch);
  auto* n = static_cast<NameExpr*>(target);
  Value* var = Storage(n);
  if (!var || !var->IsArray()) Throw(kErrTypeMismatch, n->name);
  ArrayData* a = var->arr();
  if (a->locks > 0) Throw(kErrArrayLocked, n->name);
  if (a->fixed) {
    a = var->MutableArray();
    for (auto& item : a->items) item = Value();
  } else {
    *var = Value::FromArray(NewArray({-1}));  // an empty dynamic array, UBound -1
  }
}

Flow EraseStmt::Exec(Runtime& rt) {
  rt.Erase(target.get());
  return Flow::kNormal;
}

// Runs the first branch whose condition is true, or else the else block, which may be empty.
Flow IfStmt::Exec(Runtime& rt) {
  for (auto& [cond, body] : branches) {
    if (Condition(rt, cond.get())) return rt.RunStatements(body);
  }
  return rt.RunStatements(else_block);
}

// The subject is evaluated once, while each test expression is evaluated every time it is
// compared. Tests within one case are OR'ed and stop at the first match. A case with no tests
// (Case Else) always matches, and only the first matching case runs.
Flow SelectStmt::Exec(Runtime& rt) {
  Value v = subject->Eval(rt);
  if (v.IsObject()) v = rt.DefaultValue(v);
  auto compare = [&](Op op, Expr* e) {
    Value x = e->Eval(rt);
    if (x.IsObject()) x = rt.DefaultValue(x);
    Value r = ApplyBinary(op, v, x, false, e->kind == ExprKind::kLiteral);
    // A Null comparison result counts as no match.
    return !r.IsNull() && r.int32() != 0;
  };
  for (auto& c : cases) {
    bool match = c.tests.empty();
    for (auto& t : c.tests) {
      switch (t.kind) {
        case Test::kValue: match = compare(Op::kEq, t.a.get()); break;
        // "a To b" matches when the subject is >= a and <= b.
        case Test::kRange: match = compare(Op::kGe, t.a.get()) && compare(Op::kLe, t.b.get()); break;
        case Test::kIs: match = compare(t.op, t.a.get()); break;
      }
      if (match) break;
    }
    if (match) return rt.RunBlock(c.body);
  }
  return Flow::kNormal;
}

// The bounds and step are evaluated once, before the loop starts. When all three are Integer,
// Long, Byte or Empty (Empty taken as 0), an integer loop runs. The counter is Long when any of
// them is Long; otherwise it is Integer while it fits in 16 bits.
Flow ForStmt::Exec(Runtime& rt) {
  Value first = from->Eval(rt);
  Value last = to->Eval(rt);
  Value inc = step ? step->Eval(rt) : Value::Integer(1);
  if (first.IsObject()) first = rt.DefaultValue(first);
  if (last.IsObject()) last = rt.DefaultValue(last);
  if (inc.IsObject()) inc = rt.DefaultValue(inc);
  if (first.IsNull() || last.IsNull() || inc.IsNull()) Throw(kErrInvalidNull);
  Value* var = rt.Storage(counter.get());
  if (!var) Throw(kErrIllegalAssignment, counter->name);
  auto integral = [](const Value& v) {
    return v.type() == Type::kInteger || v.type() == Type::kLong || v.type() == Type::kByte ||
           v.type() == Type::kEmpty;
  };
  if (integral(first) && integral(last) && integral(inc)) {
    bool is_long = first.type() == Type::kLong || last.type() == Type::kLong ||
                   inc.type() == Type::kLong;
    int64_t i = first.int32(), end = last.int32(), st = inc.int32();
    if (first.IsEmpty()) i = 0;
    if (last.IsEmpty()) end = 0;
    if (inc.IsEmpty()) st = 0;
    auto store = [&](int64_t n) {
      Value* target = rt.Storage(counter.get());
      if (!is_long && n >= -32768 && n <= 32767) *target = Value::Integer(static_cast<int32_t>(n));
      else if (n >= INT32_MIN && n <= INT32_MAX) *target = Value::Long(static_cast<int32_t>(n));
      else *target = Value::Double(static_cast<double>(n));
    };
    store(i);
    // The counter is read back after each pass, so changes the body makes to it take effect. For
    // example, For i = 1 To 3 Step 2 gives 1 and 3; the next value, 5, ends the loop.
    while (st >= 0 ? i <= end : i >= end) {
      Flow f = rt.RunBlock(body);
      if (f == Flow::kExitFor) break;
      if (f != Flow::kNormal) return f;
      rt.Tick();
      Value* cur = rt.Storage(counter.get());
      if (cur->IsIntegral()) {
        i = cur->int32() + st;
      } else {
        i = static_cast<int64_t>(ToDouble(*cur)) + st;
      }
      // A counter beyond 32 bits raises an overflow error naming the counter.
      if (i > INT32_MAX || i < INT32_MIN) Throw(kErrOverflow, counter->name);
      store(i);
    }
    return Flow::kNormal;
  }
  // Any other loop runs in doubles. The counter is stored as Double, unless the start value is
  // Currency.
  double i = ToDouble(first), end = ToDouble(last), st = ToDouble(inc);
  bool as_double = !(first.type() == Type::kCurrency);
  // Currency is passed as the amount times 10000, so 1.5 becomes 15000.
  auto store = [&](double d) {
    Value* target = rt.Storage(counter.get());
    *target = as_double ? Value::Double(d) : Value::Currency(static_cast<int64_t>(d * 10000));
  };
  store(i);
  while (st >= 0 ? i <= end : i >= end) {
    Flow f = rt.RunBlock(body);
    if (f == Flow::kExitFor) break;
    if (f != Flow::kNormal) return f;
    rt.Tick();
    i = ToDouble(*rt.Storage(counter.get())) + st;
    store(i);
  }
  return Flow::kNormal;
}

Flow ForEachStmt::Exec(Runtime& rt) {
  Value g = group->Eval(rt);
  auto visit = [&](const Value& item) {
    // The element variable is looked up on each pass, so the body may change what storage it
    // names.
    Value* var = rt.Storage(element.get());
    if (!var) Throw(kErrIllegalAssignment, element->name);
    *var = item;
    Flow f = rt.RunBlock(body);
    rt.Tick();
    return f;
  };
  if (g.IsArray()) {
    // `g` holds the array, so writes to the variable it came from copy it first: the loop
    // visits the elements as they were when it started, without copying them up front.
    const ArrayData* a = g.arr();
    for (size_t i = 0; i < a->items.size(); ++i) {
      Flow f = visit(a->items[i]);
      if (f == Flow::kExitFor) break;
      if (f != Flow::kNormal) return f;
    }
    return Flow::kNormal;
  }
  std::vector<Value> items;
  // Enumerate fills a vector first, so the loop visits a snapshot of the collection. A value that
  // cannot be enumerated raises "not a collection".
  if (g.IsObject()) {
    if (!g.obj()) Throw(kErrObjectNotSet);
    if (!g.obj()->Enumerate(&items)) Throw(kErrNotCollection);
  } else {
    Throw(kErrNotCollection);
  }
  for (auto& item : items) {
    Flow f = visit(item);
    if (f == Flow::kExitFor) break;
    if (f != Flow::kNormal) return f;
  }
  return Flow::kNormal;
}

Flow DoStmt::Exec(Runtime& rt) {
  // With no condition (a plain Do … Loop), only Exit Do or another flow ends the loop. Until
  // inverts the condition.
  auto keep_going = [&]() {
    if (!condition) return true;
    bool t = Condition(rt, condition.get());
    return until ? !t : t;
  };
  // Do While/Until … Loop tests before the first pass; Do … Loop While/Until runs the body at
  // least once.
  if (test_first && !keep_going()) return Flow::kNormal;
  while (true) {
    Flow f = rt.RunBlock(body);
    if (f == Flow::kExitDo) break;
    if (f != Flow::kNormal) return f;
    rt.Tick();
    if (!keep_going()) break;
  }
  return Flow::kNormal;
}

Flow WithStmt::Exec(Runtime& rt) {
  // The object is evaluated once into the frame's With slot. Nothing passes this check and fails
  // on the first member use.
  Value obj = object->Eval(rt);
  if (!obj.IsObject()) Throw(kErrObjectRequired);
  rt.frame()->slots[slot] = obj;
  struct Clear {
    Runtime& rt;
    int slot;
    // Empties the slot on every way out, errors included, which releases the object.
    ~Clear() { rt.frame()->slots[slot] = Value(); }
  } clear{rt, slot};
  return rt.RunBlock(body);
}

// Loops stop on their own Exit kind and pass every other flow up to the enclosing construct.
Flow ExitStmt::Exec(Runtime&) { return flow; }

Flow OnErrorStmt::Exec(Runtime& rt) {
  // The flag belongs to this frame, so it affects only statements run in it. Both On Error Resume
  // Next and On Error GoTo 0 clear Err.
  rt.frame()->resume_next = resume_next;
  rt.err().Clear();
  return Flow::kNormal;
}

// ---------------------------------------------------------------- class instances

ClassInstance::ClassInstance(Runtime* rt, const ClassDef* def, std::shared_ptr<const bool> alive)
    : rt_(rt), def_(def), alive_(std::move(alive)), module_(def->module->shared_from_this()) {
  // Fields start Empty, while fields declared with bounds get a fixed array. The instance holds
  // its module, so the class code stays valid after a Reset drops modules_.
  fields_.resize(def->fields.size());
  for (size_t i = 0; i < def->fields.size(); ++i) {
    if (!def->fields[i].upper.empty()) {
      ArrayData* a = NewArray(def->fields[i].upper);
      a->fixed = true;
      fields_[i] = Value::FromArray(a);
    }
  }
}

// Ids from the class index: 1 through the field count name fields, and higher ids name members
// (see Invoke).
int ClassInstance::FindMember(std::string_view lower_name) const {
  auto it = def_->index.find(std::string(lower_name));
  return it == def_->index.end() ? kUnknownMember : it->second;
}

// Ids 1..F are fields, and F+1 onward are entries of members. For example, with 2 fields, id 3 is
// member 0. inside is true whenever the running code belongs to the same class, so private members
// of another instance of that class are reachable too.
Value ClassInstance::Invoke(Runtime& rt, int member, int kind, std::span<Value> args) {
  if (member == kDefaultMember) {
    if (def_->default_member < 0) Throw(kErrNoSuchMember);
    member = def_->default_member;
  }
  bool inside = rt.frame()->me && rt.frame()->me->def() == def_;
  int field_count = static_cast<int>(def_->fields.size());
  if (member >= 1 && member <= field_count) {
    const ClassDef::Field& fd = def_->fields[member - 1];
    if (!fd.is_public && !inside) Throw(kErrNoSuchMember, fd.name);
    Value& f = fields_[member - 1];
    if (kind & (kInvokeLet | kInvokeSet)) {
      // A single argument replaces the whole field, though fixed arrays refuse. More arguments
      // index an array field, with the value last.
      if (args.size() == 1) {
        if (f.IsArray() && f.arr()->fixed) Throw(kErrArrayLocked, fd.name);
        f = args[0].Deref();
        return Value();
      }
      if (!f.IsArray()) Throw(kErrTypeMismatch, fd.name);
      std::vector<Value> idx(args.begin(), args.end() - 1);
      ArrayData* a = f.MutableArray();
      std::vector<int32_t> ix;
      for (auto& v : idx) ix.push_back(ToLong(v.Deref()));
      int64_t off = a->Offset(ix);
      if (off < 0) Throw(kErrSubscript);
      a->items[static_cast<size_t>(off)] = args.back().Deref();
      return Value();
    }
    // A read with no arguments gives the field itself. With arguments it indexes an array field or
    // calls an object field's default member.
    if (args.empty()) return f;
    if (f.IsArray()) return rt.IndexArray(f, args);
    if (f.IsObject() && f.obj()) {
      Value obj = f;
      return obj.obj()->Invoke(rt, kDefaultMember, kind, args);
    }
    Throw(kErrTypeMismatch, fd.name);
  }
  int index = member - field_count - 1;
  if (index < 0 || index >= static_cast<int>(def_->members.size())) Throw(kErrNoSuchMember);
  const ClassDef::Member& m = def_->members[index];
  if (!m.is_public && !inside) Throw(kErrNoSuchMember, m.name);
  const Procedure* p = nullptr;
  // Set prefers Property Set and falls back to Let; Let does the reverse. Reads prefer Property
  // Get and then a Sub or Function.
  if (kind & kInvokeSet) {
    p = m.set ? m.set : m.let;
  } else if (kind & kInvokeLet) {
    p = m.let ? m.let : m.set;
  } else {
    p = m.get ? m.get : m.method;
  }
  if (!p) Throw(kErrNoSuchMember, m.name);
  // A pure value read of a Sub fails, since a Sub has no value to give.
  if ((kind & kInvokeGet) && !(kind & kInvokeMethod) && p->kind == Procedure::kSub)
    Throw(kErrNoSuchMember, m.name);
  if (args.size() != p->params.size()) {
    // obj.Prop(i) on a property whose value is an array or object: index its value.
    if (p->params.empty() && !args.empty() && !(kind & (kInvokeLet | kInvokeSet))) {
      Value v = rt.CallProcedure(*p, this, {});
      if (v.IsArray()) return rt.IndexArray(v, args);
      if (v.IsObject() && v.obj()) return v.obj()->Invoke(rt, kDefaultMember, kind, args);
    }
    Throw(kErrWrongArgCount, m.name);
  }
  return rt.CallProcedure(*p, this, args);
}

// Does nothing when the class has no Class_Terminate or the runtime was reset or destroyed. Its
// own RunScope supplies limits when no run is active.
void ClassInstance::Terminate() {
  if (!def_->terminate || !*alive_) return;
  try {
    RunScope scope(*rt_);
    rt_->CallProcedure(*def_->terminate, this, {});
  } catch (ScriptException&) {
    // Errors in Class_Terminate are dropped: the object is going away regardless.
  }
}

// ---------------------------------------------------------------- Err

namespace {
// Ids of the Err members, used as the member numbers in Invoke.
enum ErrMember { kErrNumber = 0, kErrDescription, kErrSource, kErrRaise, kErrClear, kErrHelpFile, kErrHelpContext };
const MemberTable kErrMembers = {{"number", kErrNumber},       {"description", kErrDescription},
                                 {"source", kErrSource},       {"raise", kErrRaise},
                                 {"clear", kErrClear},         {"helpfile", kErrHelpFile},
                                 {"helpcontext", kErrHelpContext}};
// Only its address matters: it is the family that InvokeObject's call-site cache compares.
const char kErrFamily = 0;
}  // namespace

// Number is reported as the default member, so reading Err.Number and reading Err alone both
// invoke the same member.
int ErrObject::FindMember(std::string_view lower_name) const {
  int id = kErrMembers.Find(lower_name);
  return id == kErrNumber ? kDefaultMember : id;
}

const void* ErrObject::Family() const { return &kErrFamily; }

// Help file and help context are kept as they were.
void ErrObject::Set(const ScriptError& e) {
  number_ = e.number;
  description_ = e.description;
  source_ = e.source;
}

void ErrObject::Clear() {
  number_ = 0;
  description_.clear();
  source_.clear();
  help_file_.clear();
  help_context_ = 0;
}

// Writes take the last argument, dereferenced, as the new value.
Value ErrObject::Invoke(Runtime&, int member, int kind, std::span<Value> args) {
  bool put = kind & (kInvokeLet | kInvokeSet);
  switch (member) {
    case kErrNumber:
      if (put) {
        number_ = ToLong(args.back().Deref());
        return Value();
      }
      return Value::Long(number_);
    case kErrDescription:
      if (put) {
        description_ = ToStr(args.back().Deref());
        return Value();
      }
      return Value::String(description_);
    case kErrSource:
      if (put) {
        source_ = ToStr(args.back().Deref());
        return Value();
      }
      return Value::String(source_);
    case kErrHelpFile:
      if (put) {
        help_file_ = ToStr(args.back().Deref());
        return Value();
      }
      return Value::String(help_file_);
    case kErrHelpContext:
      if (put) {
        help_context_ = ToLong(args.back().Deref());
        return Value();
      }
      return Value::Long(help_context_);
    case kErrClear:
      Clear();
      return Value();
    case kErrRaise: {
      // Arguments are number, source, description, then two more that are accepted but not read. A
      // zero number is an invalid call.
      if (args.empty() || args.size() > 5) Throw(kErrWrongArgCount, "Raise");
      int32_t number = ToLong(args[0].Deref());
      if (number == 0) Throw(kErrInvalidCall, "Raise");
      ScriptException e;
      e.error.number = number;
      // An omitted or Empty description falls back to ErrorText(number), and the source falls back
      // to the runtime source. For example, Err.Raise 1000, "App" gives source "App".
      e.error.description = args.size() > 2 && !args[2].Deref().IsEmpty()
                                ? ToStr(args[2].Deref())
                                : std::string(ErrorText(number));
      e.error.source = args.size() > 1 && !args[1].Deref().IsEmpty()
                           ? ToStr(args[1].Deref())
                           : std::string(kRuntimeErrorSource);
      // The error is thrown rather than stored here; StatementFailed copies it into Err under On
      // Error Resume Next.
      throw e;
    }
    default: Throw(kErrNoSuchMember);
  }
}

}  // namespace vnt::script
