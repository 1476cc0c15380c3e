/*
 * Builds a syntax tree from the token stream, either for a whole Module (top-level statements,
 * procedures, classes, globals and constants) or for a single expression, and binds names to
 * storage slots as it parses. A recursive-descent Parser moves a cursor over the tokens, with one
 * function per statement form and one per precedence level. Each procedure gets its own Scope that
 * collects every NameExpr created while it is current. Once the body is read, those names are
 * bound to parameter or local slots or given implicit slots. Class members are bound after the
 * whole class is read, and top-level names are bound against an optional DynamicScope procedure. A
 * nesting counter and per-node expression heights bound recursion, and the two public entry points
 * stamp errors as compile errors.
 */
#include "events/script/parser.h"

#include <unordered_set>

#include "events/script/script_error.h"

namespace vnt::script {
namespace {

// Deeper nesting of blocks or parentheses than this is reported, so that parsing (and later
// evaluating) hostile input never exhausts the C stack.
constexpr int kMaxNesting = 200;
// Expression trees may be taller than the nesting (a long chain of "&" or of ".member"), but
// are bounded too, since evaluating and freeing them recurses as deep as they are tall.
constexpr int kMaxHeight = 1500;

// Lookups use the lower-cased token text. Words such as "property", "get", "let", "default",
// "error" and "step" are absent from the set, so they pass ExpectIdent and are recognised only by
// the statements that look for them.
bool IsReserved(const std::string& w) {
  static const std::unordered_set<std::string> kWords = {
      "and",   "byref",  "byval",   "call",    "case",    "class",   "const",   "dim",
      "do",    "each",   "else",    "elseif",  "empty",   "end",     "eqv",     "erase",
      "exit",  "false",  "for",     "function", "if",     "imp",     "in",      "is",
      "loop",  "me",     "mod",     "new",     "next",    "not",     "nothing", "null",
      "on",    "option", "or",      "preserve", "private", "public", "redim",   "resume",
      "select", "set",   "sub",     "then",    "to",      "true",    "until",   "wend",
      "while", "with",   "xor",     "goto"};
  return kWords.count(w) > 0;
}

// Per-procedure parse state. `refs` holds every NameExpr made while this scope is current; they
// are resolved only after the body is done, so a Dim later in a procedure still binds an earlier
// use. `with_slots` is a stack of the slots that hold the objects of enclosing With blocks; its
// back serves a leading ".name".
struct Scope {
  Procedure* proc = nullptr;
  std::vector<NameExpr*> refs;
  std::vector<int> with_slots;
  bool in_loop_for = false;
};

class Parser {
 public:
  // The tokens are moved in, and the cursor starts at the first one. The loops below stop on a
  // final kEnd token, and Next never moves the cursor past the last token.
  Parser(std::vector<Token> tokens, DynamicScope dyn) : t_(std::move(tokens)), dyn_(dyn) {}

  // Points scope_ at a Scope on this frame for the whole parse. Every top-level statement goes
  // into mod_->top; procedures and classes register themselves in mod_ while being parsed.
  std::unique_ptr<Module> ParseModuleBody() {
    mod_ = std::make_unique<Module>();
    mod_->top = std::make_unique<Procedure>();
    mod_->top->kind = Procedure::kTopLevel;
    Scope top;
    top.proc = mod_->top.get();
    scope_ = &top;
    SkipNewLines();
    while (Cur().kind != Tok::kEnd) {
      ParseTopStatement();
      SkipNewLines();
    }
    // Top-level names are bound here only when parsing against a DynamicScope procedure; otherwise
    // ResolveTopLevel returns at once and they stay kUnresolved.
    ResolveTopLevel(top);
    return std::move(mod_);
  }

  // The Module built here only carries the scope; it is destroyed with the Parser, and only the
  // returned expression survives. Its names are still recorded in `top.refs`, so ResolveTopLevel
  // can bind them against dyn_.
  ExprPtr ParseExpressionOnly() {
    mod_ = std::make_unique<Module>();
    mod_->top = std::make_unique<Procedure>();
    Scope top;
    top.proc = mod_->top.get();
    scope_ = &top;
    ExprPtr e = ParseExpr();
    // The expression must take up the whole input up to a line break or the end; trailing tokens
    // fail.
    if (Cur().kind != Tok::kNewLine && Cur().kind != Tok::kEnd) Fail(kErrExpectedEndOfStatement);
    ResolveTopLevel(top);
    return e;
  }

 private:
  // ---- tokens
  const Token& Cur() const { return t_[pos_]; }
  // Lookahead past the end is clamped to the last token, so peeking near the end never indexes out
  // of range.
  const Token& PeekTok(size_t n = 1) const { return t_[std::min(pos_ + n, t_.size() - 1)]; }
  // Stays on the last token when already there, so repeated Next calls at the end keep Cur() on
  // the final token.
  void Next() {
    if (pos_ + 1 < t_.size()) ++pos_;
  }
  // Compares against the lower-cased text, so callers must pass lower-case words.
  bool IsWord(const char* w) const { return Cur().kind == Tok::kIdent && Cur().lower == w; }
  bool AcceptWord(const char* w) {
    if (!IsWord(w)) return false;
    Next();
    return true;
  }
  void ExpectWord(const char* w, int error) {
    if (!AcceptWord(w)) Fail(error);
  }
  bool Accept(Tok k) {
    if (Cur().kind != k) return false;
    Next();
    return true;
  }
  void Expect(Tok k, int error) {
    if (!Accept(k)) Fail(error);
  }
  bool AtEndOfStatement() const {
    return Cur().kind == Tok::kNewLine || Cur().kind == Tok::kEnd;
  }
  // Single-line If bodies also end at their Else.
  bool AtStatementStop() const {
    // single_line_if_ counts the enclosing single-line Ifs, including nested ones.
    return AtEndOfStatement() || (single_line_if_ > 0 && IsWord("else"));
  }
  void SkipNewLines() {
    while (Cur().kind == Tok::kNewLine) Next();
  }
  // Leaves the line break unconsumed; the caller's SkipNewLines or ParseBlockUntil steps over it.
  // Inside a single-line If, a bare Else may follow a statement directly.
  void EndStatement() {
    if (single_line_if_ > 0 && IsWord("else")) return;
    if (!AtEndOfStatement()) Fail(kErrExpectedEndOfStatement);
  }
  // Reports at the current token's position.
  [[noreturn]] void Fail(int number) { FailAt(number, Cur().line, Cur().column); }
  // ThrowError builds and throws the ScriptException for `number`. Catching it here fills in the
  // position and the compile-error source, and `throw;` rethrows that same object, so this never
  // returns.
  [[noreturn]] void FailAt(int number, int line, int column) {
    try {
      ThrowError(number);
    } catch (ScriptException& e) {
      e.error.line = line;
      e.error.column = column;
      e.error.source = std::string(kCompileErrorSource);
      throw;
    }
  }
  // Returns the identifier in its original case; callers lower it themselves for lookups.
  std::string ExpectIdent() {
    if (Cur().kind != Tok::kIdent || IsReserved(Cur().lower)) Fail(kErrExpectedIdentifier);
    std::string name = Cur().text;
    Next();
    return name;
  }
  // Creates a node stamped with the token's line and column, so errors at run time can point at
  // the source.
  template <typename T>
  std::unique_ptr<T> At(const Token& tok) {
    auto n = std::make_unique<T>();
    n->line = tok.line;
    n->column = tok.column;
    return n;
  }

  // RAII guard on depth_. Each block, parenthesised expression, postfix chain and prefix operator
  // passes through one, and nesting beyond kMaxNesting fails with out-of-stack instead of
  // recursing further.
  struct DepthGuard {
    explicit DepthGuard(Parser* p) : parser(p) {
      if (++parser->depth_ > kMaxNesting) parser->Fail(kErrOutOfStack);
    }
    ~DepthGuard() { --parser->depth_; }
    Parser* parser;
  };

  // Every name use must be created here so it joins the current scope's refs; a NameExpr built any
  // other way would never be resolved.
  std::unique_ptr<NameExpr> MakeName(const Token& tok) {
    auto n = At<NameExpr>(tok);
    n->name = tok.text;
    n->lower = tok.lower;
    scope_->refs.push_back(n.get());
    return n;
  }

  // ---- top level and classes
  void ParseTopStatement() {
    // `tok` is taken before any Public or Private, so a DimStmt built from a module-level
    // declaration carries the position of that keyword.
    const Token& tok = Cur();
    if (IsWord("option")) {
      Next();
      ExpectWord("explicit", kErrSyntax);
      mod_->option_explicit = true;
      EndStatement();
      return;
    }
    bool is_public = true, is_default = false, has_access = false;
    if (IsWord("public") || IsWord("private")) {
      is_public = IsWord("public");
      has_access = true;
      Next();
      if (AcceptWord("default")) is_default = true;
    }
    if (IsWord("sub") || IsWord("function")) {
      ParseProcedure(is_public, is_default, nullptr);
      return;
    }
    if (IsWord("class")) {
      if (has_access) Fail(kErrSyntax);
      ParseClass();
      return;
    }
    if (IsWord("property")) Fail(kErrMustBeInClass);
    // Default is only allowed before Sub or Function (or Property in a class), so "Public Default
    // x" fails here.
    if (is_default) Fail(kErrSyntax);
    if (has_access) {  // Public x, Private x: global variables
      if (IsWord("const")) {
        ParseConst();
        return;
      }
      ParseDimList(tok);
      return;
    }
    // ParseStatement returns nullptr for declarations that produce no runtime work (for example
    // "Dim a, b"), and those are simply not added.
    StmtPtr s = ParseStatement();
    if (s) mod_->top->body.push_back(std::move(s));
    EndStatement();
  }

  // class_ stays set while the members are read, so procedures record their owner and Property and
  // Me are accepted. Names that member procedures could not bind locally are queued in `pending`
  // and bound only after End Class, since fields and members may be declared after their use.
  void ParseClass() {
    Next();
    auto cls = std::make_unique<ClassDef>();
    cls->name = ExpectIdent();
    cls->lower = ToLower(cls->name);
    EndStatement();
    SkipNewLines();
    ClassDef* c = cls.get();
    class_ = c;
    std::vector<NameExpr*> pending;
    while (!IsWord("end")) {
      // Reaching the end of the tokens means End Class is missing.
      if (Cur().kind == Tok::kEnd) Fail(kErrExpectedEnd);
      bool is_public = true, is_default = false;
      const Token& start = Cur();
      if (IsWord("public") || IsWord("private")) {
        is_public = IsWord("public");
        Next();
        if (AcceptWord("default")) {
          if (!is_public) Fail(kErrSyntax);
          is_default = true;
        }
      }
      if (IsWord("sub") || IsWord("function") || IsWord("property")) {
        ParseProcedure(is_public, is_default, &pending);
      } else if (IsWord("dim") || (start.kind == Tok::kIdent && &start != &Cur())) {
        if (is_default) Fail(kErrSyntax);
        AcceptWord("dim");
        do {
          ClassDef::Field f;
          f.name = ExpectIdent();
          f.lower = ToLower(f.name);
          f.is_public = is_public;
          if (Accept(Tok::kLParen)) f.upper = ParseConstBounds();
          // While fields are being added, index holds only fields, so a field that clashes with a
          // procedure name is caught later, in the renumbering loop.
          if (c->index.count(f.lower)) Fail(kErrNameRedefined);
          c->fields.push_back(f);
          c->index[f.lower] = c->FieldNumber(static_cast<int>(c->fields.size()) - 1);
        } while (Accept(Tok::kComma));
        EndStatement();
      } else {
        Fail(kErrExpectedStatement);
      }
      SkipNewLines();
    }
    Next();
    ExpectWord("class", kErrExpectedClass);
    EndStatement();
    class_ = nullptr;
    // Field numbers shifted as fields were added after members: renumber everything.
    c->index.clear();
    // After renumbering, every field number comes first, followed by every member number. The
    // binding loops below treat a number not above the field count as a field stored at slot
    // number - 1, and any larger number as a member kept as is.
    for (size_t i = 0; i < c->fields.size(); ++i)
      c->index[c->fields[i].lower] = c->FieldNumber(static_cast<int>(i));
    for (size_t i = 0; i < c->members.size(); ++i) {
      std::string lower = ToLower(c->members[i].name);
      if (c->index.count(lower)) FailAt(kErrNameRedefined, 0, 0);
      c->index[lower] = c->MemberNumber(static_cast<int>(i));
    }
    // A default procedure was registered as a member in ParseProcedure, so its name is in index
    // here.
    for (const auto& p : c->procedures) {
      if (p->is_default) {
        c->default_member = c->index[p->lower];
      }
    }
    // Names from member procedures that match a field or member are rebound to it. The rest keep
    // the implicit slot ResolveProcedure gave them.
    for (NameExpr* n : pending) {
      auto it = c->index.find(n->lower);
      if (it == c->index.end()) continue;
      int number = it->second;
      if (number <= static_cast<int>(c->fields.size())) {
        n->binding = Binding::kField;
        n->slot = number - 1;
      } else {
        n->binding = Binding::kClassMember;
        n->slot = number;
      }
    }
    // Duplicate class names are detected only after the whole body is read, so the error points at
    // the token after End Class.
    for (auto& name : classes_seen_) {
      if (name == c->lower) Fail(kErrNameRedefined);
    }
    classes_seen_.push_back(c->lower);
    mod_->classes.push_back(std::move(cls));
  }

  // Dim bounds must be integer literals, each with at most one leading minus. "Dim a(3, -1)" gives
  // {3, -1}, and "Dim a()" gives an empty vector, which marks a dynamic array. More than 60
  // dimensions fail, but only after the whole list has been parsed.
  std::vector<int32_t> ParseConstBounds() {
    std::vector<int32_t> upper;
    if (Accept(Tok::kRParen)) return upper;  // Dim a(): a dynamic array
    do {
      bool negative = Accept(Tok::kMinus);
      if (Cur().kind != Tok::kNumber || !Cur().value.IsIntegral()) Fail(kErrExpectedInteger);
      int32_t n = Cur().value.int32();
      upper.push_back(negative ? -n : n);
      Next();
    } while (Accept(Tok::kComma));
    Expect(Tok::kRParen, kErrExpectedRParen);
    if (upper.size() > 60) Fail(kErrSyntax);
    return upper;
  }

  void ParseProcedure(bool is_public, bool is_default, std::vector<NameExpr*>* class_pending) {
    // A copy of the token, not a reference, because its position is needed for errors after the
    // cursor has moved on.
    const Token start = Cur();
    auto proc = std::make_unique<Procedure>();
    proc->line = start.line;
    proc->column = start.column;
    proc->is_public = is_public;
    proc->is_default = is_default;
    proc->owner = class_;
    const char* end_word;
    int end_error;
    if (AcceptWord("sub")) {
      proc->kind = Procedure::kSub;
      end_word = "sub";
      end_error = kErrExpectedSub;
    } else if (AcceptWord("function")) {
      proc->kind = Procedure::kFunction;
      end_word = "function";
      end_error = kErrExpectedFunction;
    } else {
      ExpectWord("property", kErrSyntax);
      if (!class_) Fail(kErrMustBeInClass);
      if (AcceptWord("get")) proc->kind = Procedure::kPropertyGet;
      else if (AcceptWord("let")) proc->kind = Procedure::kPropertyLet;
      else if (AcceptWord("set")) proc->kind = Procedure::kPropertySet;
      else Fail(kErrExpectedLetSetGet);
      end_word = "property";
      end_error = kErrExpectedProperty;
    }
    // Only Sub, Function and Property Get may be Default.
    if (is_default && proc->kind != Procedure::kFunction && proc->kind != Procedure::kSub &&
        proc->kind != Procedure::kPropertyGet)
      Fail(kErrSyntax);
    // Procedures cannot nest: a Sub or Function inside another procedure's body fails. Inside a
    // class, scope_ is still the top-level scope, so member procedures pass.
    if (scope_->proc != mod_->top.get()) Fail(kErrSyntax);
    proc->name = ExpectIdent();
    proc->lower = ToLower(proc->name);
    if (Accept(Tok::kLParen)) {
      if (!Accept(Tok::kRParen)) {
        do {
          Procedure::Param p;
          if (AcceptWord("byval")) p.by_ref = false;
          else AcceptWord("byref");
          p.name = ExpectIdent();
          p.lower = ToLower(p.name);
          // A "name()" parameter is accepted; the empty parentheses are checked and then ignored.
          if (Accept(Tok::kLParen)) Expect(Tok::kRParen, kErrExpectedRParen);
          for (const auto& q : proc->params) {
            if (q.lower == p.lower) Fail(kErrNameRedefined);
          }
          proc->params.push_back(p);
        } while (Accept(Tok::kComma));
        Expect(Tok::kRParen, kErrExpectedRParen);
      }
    }
    if ((proc->kind == Procedure::kPropertyLet || proc->kind == Procedure::kPropertySet) &&
        proc->params.empty())
      Fail(kErrPropertyNeedsArg);
    if (class_ && (proc->lower == "class_initialize" || proc->lower == "class_terminate") &&
        !proc->params.empty())
      Fail(kErrClassEventArgs);
    EndStatement();
    // Slot layout: parameters take 0..n-1, then Function and Property Get take the result slot,
    // followed by Dim locals, With slots and implicit names in order of appearance. For "Function
    // f(a, b)", a=0, b=1 and result=2, so num_slots=3 and a later "Dim c" gets 3.
    for (size_t i = 0; i < proc->params.size(); ++i)
      proc->locals[proc->params[i].lower] = static_cast<int>(i);
    proc->num_slots = static_cast<int>(proc->params.size());
    if (proc->kind == Procedure::kFunction || proc->kind == Procedure::kPropertyGet) {
      proc->result_slot = proc->num_slots++;
      // A parameter named like the function keeps its binding. Otherwise the function's name maps
      // to the result slot, which also makes "Dim f" inside Function f fail as redefined.
      if (!proc->locals.count(proc->lower)) proc->locals[proc->lower] = proc->result_slot;
    }
    Scope scope;
    scope.proc = proc.get();
    Scope* outer = scope_;
    scope_ = &scope;
    // The body runs in the procedure's own Scope, and the outer scope is restored right after.
    // ParseBlockUntil leaves "end" unconsumed.
    proc->body = ParseBlockUntil({"end"});
    scope_ = outer;
    Next();  // End
    if (!AcceptWord(end_word)) Fail(end_error);
    EndStatement();
    // Resolution runs after the whole body, when every Dim of the procedure is already in locals.
    ResolveProcedure(scope, class_pending);
    Procedure* p = proc.get();
    if (class_) {
      // Class_Initialize and Class_Terminate are kept as hooks and are also registered as ordinary
      // members below.
      if (proc->lower == "class_initialize") class_->initialize = p;
      if (proc->lower == "class_terminate") class_->terminate = p;
      ClassDef::Member* m = nullptr;
      for (auto& existing : class_->members) {
        // Property Get, Let and Set of one name share a Member, found by a case-insensitive match.
        if (EqualsNoCase(existing.name, proc->name)) m = &existing;
      }
      if (!m) {
        class_->members.push_back({proc->name, is_public});
        m = &class_->members.back();
      }
      Procedure** slot = nullptr;
      switch (proc->kind) {
        case Procedure::kPropertyGet: slot = &m->get; break;
        case Procedure::kPropertyLet: slot = &m->let; break;
        case Procedure::kPropertySet: slot = &m->set; break;
        default: slot = &m->method; break;
      }
      // Fails on a second procedure for the same slot, on a property after a Sub or Function of
      // that name, and on a Sub or Function after any property of that name. The last test relies
      // on the method kinds ordering at or below kFunction.
      if (*slot || (m->method && proc->kind != Procedure::kSub &&
                    proc->kind != Procedure::kFunction) ||
          (proc->kind <= Procedure::kFunction && (m->get || m->let || m->set)))
        FailAt(kErrNameRedefined, start.line, start.column);
      *slot = p;
      // Only one procedure name per class may be Default. Repeats under the same name are not
      // rejected here; the kind check above already limits Default to Get, Sub or Function.
      if (is_default) {
        for (const auto& other : class_->procedures) {
          if (other->is_default && other->lower != proc->lower)
            FailAt(kErrMultipleDefault, start.line, start.column);
        }
      }
      class_->procedures.push_back(std::move(proc));
    } else {
      // Module-level procedure names are unique, compared by their lower-cased form.
      for (const auto& other : mod_->procedures) {
        if (other->lower == proc->lower) FailAt(kErrNameRedefined, start.line, start.column);
      }
      mod_->procedures.push_back(std::move(proc));
    }
  }

  void ResolveProcedure(Scope& scope, std::vector<NameExpr*>* class_pending) {
    // Each unresolved name becomes a local when it names a parameter, result or Dim. Any other
    // name gets an implicit slot at the end of the frame, and inside a class it is also queued for
    // member binding.
    Procedure* proc = scope.proc;
    std::unordered_map<std::string, int> implicit;
    for (NameExpr* n : scope.refs) {
      if (n->binding != Binding::kUnresolved) continue;
      // A call to the function by its own name, such as "Fact(n - 1)" inside Function Fact, must
      // not read the result slot, so it skips the local binding. A plain "Fact = ..." assignment
      // still binds to the result slot.
      bool own_name_call = n->call_target && n->lower == proc->lower && proc->result_slot >= 0;
      auto it = proc->locals.find(n->lower);
      if (it != proc->locals.end() && !(own_name_call && it->second == proc->result_slot)) {
        n->binding = Binding::kLocal;
        n->slot = it->second;
        continue;
      }
      // The first use of a name allocates the next free slot, and later uses share it. With
      // num_slots=3 and refs x, y, x, this gives x=3, y=4, x=3 and leaves num_slots=5.
      auto [slot_it, added] = implicit.try_emplace(n->lower, proc->num_slots);
      if (added) ++proc->num_slots;
      n->implicit_slot = slot_it->second;
      if (class_pending) class_pending->push_back(n);
    }
  }

  void ResolveTopLevel(Scope& scope) {
    // Names in code parsed against a running procedure bind first to that procedure's locals, then
    // to the fields and members of its class when it has an owner. Any other name stays
    // unresolved.
    const Procedure* dyn = dyn_.procedure;
    if (!dyn) return;
    for (NameExpr* n : scope.refs) {
      if (n->binding != Binding::kUnresolved) continue;
      auto it = dyn->locals.find(n->lower);
      if (it != dyn->locals.end()) {
        n->binding = Binding::kLocal;
        n->slot = it->second;
        continue;
      }
      if (dyn->owner) {
        const ClassDef* c = dyn->owner;
        auto m = c->index.find(n->lower);
        if (m != c->index.end()) {
          // Uses the same field/member split as the end of ParseClass.
          if (m->second <= static_cast<int>(c->fields.size())) {
            n->binding = Binding::kField;
            n->slot = m->second - 1;
          } else {
            n->binding = Binding::kClassMember;
            n->slot = m->second;
          }
        }
      }
    }
  }

  // ---- blocks and statements
  // Parses statements until one starts with a word of `stops` (left unconsumed).
  Block ParseBlockUntil(std::initializer_list<const char*> stops) {
    // Each nested block passes through the DepthGuard. Reaching the end of the tokens reports the
    // error for the first stop word, so {"next"} gives "expected Next" and {"elseif", "else",
    // "end"} gives "expected End".
    DepthGuard guard(this);
    Block block;
    while (true) {
      SkipNewLines();
      if (Cur().kind == Tok::kEnd) {
        Fail(StopError(*stops.begin()));
      }
      if (Cur().kind == Tok::kIdent) {
        for (const char* s : stops) {
          // A stop word is recognised only at the start of a statement, and it is returned to the
          // caller unconsumed.
          if (Cur().lower == s) return block;
        }
      }
      StmtPtr s = ParseStatement();
      if (s) block.push_back(std::move(s));
      EndStatement();
    }
  }

  // Maps the stop word a block was waiting for to the error reported when the input ends first.
  static int StopError(const char* stop) {
    std::string s = stop;
    if (s == "next") return kErrExpectedNext;
    if (s == "loop") return kErrExpectedLoop;
    if (s == "wend") return kErrExpectedWend;
    return kErrExpectedEnd;
  }

  StmtPtr ParseStatement() {
    // A copy of the token, because the branches advance the cursor but still use its position.
    const Token tok = Cur();
    if (tok.kind == Tok::kIdent) {
      const std::string& w = tok.lower;
      if (w == "dim") {
        Next();
        return ParseDimList(tok);
      }
      if (w == "redim") return ParseReDim();
      if (w == "const") return ParseConst();
      if (w == "if") return ParseIf();
      if (w == "for") return ParseFor();
      if (w == "do") return ParseDo();
      if (w == "while") return ParseWhile();
      if (w == "select") return ParseSelect();
      if (w == "with") return ParseWith();
      if (w == "exit") return ParseExit();
      if (w == "on") return ParseOnError();
      if (w == "erase") {
        Next();
        auto s = At<EraseStmt>(tok);
        s->target = ParsePostfix(false);
        return s;
      }
      if (w == "set") {
        Next();
        return ParseAssignOrCall(tok, true);
      }
      // Let is skipped, and parsing falls through to the assignment below. `w` still reads "let"
      // from the copied token, so none of the keyword checks that follow match it.
      if (w == "let") Next();
      if (w == "call") {
        Next();
        auto s = At<CallStmt>(tok);
        ExprPtr e = ParsePostfix(false);
        if (e->kind != ExprKind::kName && e->kind != ExprKind::kCall &&
            e->kind != ExprKind::kMember)
          FailAt(kErrExpectedIdentifier, tok.line, tok.column);
        // The flag lets ResolveProcedure tell a recursive call apart from the function's result
        // slot.
        if (e->kind == ExprKind::kName) static_cast<NameExpr*>(e.get())->call_target = true;
        s->call = std::move(e);
        return s;
      }
      if (w == "next") Fail(kErrUnexpectedNext);
      if (w == "loop") Fail(kErrLoopWithoutDo);
      if (w == "wend" || w == "end" || w == "else" || w == "elseif" || w == "case")
        Fail(kErrExpectedStatement);
      if (w == "sub" || w == "function" || w == "class" || w == "property" || w == "option" ||
          w == "public" || w == "private")
        Fail(kErrExpectedStatement);
      // Me may start a statement, as in "Me.x = 1"; every other reserved word fails.
      if (IsReserved(w) && w != "me") Fail(kErrExpectedStatement);
    }
    // A leading '.' starts a statement on the innermost With object.
    if (tok.kind == Tok::kIdent || tok.kind == Tok::kDot) return ParseAssignOrCall(tok, false);
    Fail(kErrExpectedStatement);
  }

  StmtPtr ParseDimList(const Token& tok) {
    // Scalar names are only declared and produce no item, so "Dim a, b" returns nullptr. Arrays
    // get an item whose target is created after Declare, so it resolves to the new local.
    auto s = At<DimStmt>(tok);
    do {
      const Token name_tok = Cur();
      std::string name = ExpectIdent();
      std::string lower = ToLower(name);
      DimStmt::Item item;
      if (Accept(Tok::kLParen)) item.upper = ParseConstBounds();
      Declare(lower, name_tok);
      if (!item.upper.empty()) {
        Token t = name_tok;
        item.target = MakeName(t);
        s->items.push_back(std::move(item));
      }
    } while (Accept(Tok::kComma));
    if (s->items.empty()) return nullptr;
    return s;
  }

  // Declares a variable of the current scope: a local in a procedure, else a global.
  void Declare(const std::string& lower, const Token& tok) {
    // Inside procedures, parameters and the function's own name are in locals too, so declaring
    // either again fails as redefined.
    Procedure* p = scope_->proc;
    if (p->kind == Procedure::kTopLevel) {
      if (dyn_.procedure) return;  // Execute inside a procedure: the variable becomes global
      for (const auto& g : mod_->globals) {
        if (g == lower) FailAt(kErrNameRedefined, tok.line, tok.column);
      }
      mod_->globals.push_back(lower);
      return;
    }
    if (p->locals.count(lower)) FailAt(kErrNameRedefined, tok.line, tok.column);
    p->locals[lower] = p->num_slots++;
  }

  StmtPtr ParseConst() {
    // At module level (without a DynamicScope), constants go into mod_->constants and no statement
    // is produced. Elsewhere each constant is declared as a variable and assigned its literal.
    const Token tok = Cur();
    Next();
    Block assigns;
    auto first = At<AssignStmt>(tok);
    std::vector<std::unique_ptr<AssignStmt>> list;
    do {
      const Token name_tok = Cur();
      std::string name = ExpectIdent();
      Expect(Tok::kEq, kErrExpectedEquals);
      bool negative = false;
      // A run of signs folds into one, so "Const c = - -5" gives 5.
      while (Cur().kind == Tok::kMinus || Cur().kind == Tok::kPlus) {
        if (Cur().kind == Tok::kMinus) negative = !negative;
        Next();
      }
      Value v;
      const Token& lit = Cur();
      // Only a single literal token is accepted; any expression fails with "expected literal".
      if (lit.kind == Tok::kNumber || lit.kind == Tok::kDate) v = lit.value;
      else if (lit.kind == Tok::kString) v = Value::String(lit.text);
      else if (lit.kind == Tok::kIdent && lit.lower == "true") v = Value::Boolean(true);
      else if (lit.kind == Tok::kIdent && lit.lower == "false") v = Value::Boolean(false);
      else if (lit.kind == Tok::kIdent && lit.lower == "empty") v = Value();
      else if (lit.kind == Tok::kIdent && lit.lower == "null") v = Value::Null();
      else if (lit.kind == Tok::kIdent && lit.lower == "nothing") v = Value::Nothing();
      else Fail(kErrExpectedLiteral);
      Next();
      if (negative) {
        // A sign before a non-numeric literal fails. Integral values are negated through int64_t,
        // so negating the smallest int32 does not overflow.
        if (!v.IsNumeric()) FailAt(kErrExpectedLiteral, lit.line, lit.column);
        if (v.IsIntegral()) v = Value::Number(-static_cast<int64_t>(v.int32()));
        else v = Value::Double(-v.dbl());
      }
      std::string lower = ToLower(name);
      if (scope_->proc->kind == Procedure::kTopLevel && !dyn_.procedure) {
        for (const auto& c : mod_->constants) {
          if (c.first == lower) FailAt(kErrNameRedefined, name_tok.line, name_tok.column);
        }
        mod_->constants.emplace_back(lower, v);
      } else {
        Declare(lower, name_tok);
        auto a = At<AssignStmt>(name_tok);
        a->target = MakeName(name_tok);
        auto litexpr = At<LiteralExpr>(lit);
        litexpr->value = v;
        a->value = std::move(litexpr);
        list.push_back(std::move(a));
      }
    } while (Accept(Tok::kComma));
    if (list.empty()) return nullptr;
    if (list.size() == 1) return std::move(list[0]);
    // Returning one statement lets a "Const a = 1, b = 2" line in a procedure produce both
    // assignments.
    auto wrap = At<IfStmt>(tok);  // several constants: an always-true If holding them
    auto cond = At<LiteralExpr>(tok);
    cond->value = Value::Boolean(true);
    Block b;
    for (auto& a : list) b.push_back(std::move(a));
    wrap->branches.emplace_back(std::move(cond), std::move(b));
    return wrap;
  }

  StmtPtr ParseReDim() {
    // ReDim bounds are arbitrary expressions, unlike Dim. Nothing is declared here, so each target
    // resolves like any other use of the name.
    const Token tok = Cur();
    Next();
    auto s = At<ReDimStmt>(tok);
    s->preserve = AcceptWord("preserve");
    do {
      ReDimStmt::Item item;
      const Token name_tok = Cur();
      ExpectIdent();
      item.target = MakeName(name_tok);
      Expect(Tok::kLParen, kErrExpectedLParen);
      do {
        item.upper.push_back(ParseExpr());
      } while (Accept(Tok::kComma));
      Expect(Tok::kRParen, kErrExpectedRParen);
      s->items.push_back(std::move(item));
    } while (Accept(Tok::kComma));
    return s;
  }

  StmtPtr ParseIf() {
    const Token tok = Cur();
    Next();
    auto s = At<IfStmt>(tok);
    ExprPtr cond = ParseExpr();
    ExpectWord("then", kErrExpectedThen);
    // Any token other than a line break after Then selects the single-line form. A ':' right after
    // Then arrives as a kNewLine token too, so it selects the block form.
    if (Cur().kind != Tok::kNewLine) {
      // Single-line form: If c Then s1 : s2 [Else s3 : s4]
      DepthGuard guard(this);
      // The DepthGuard covers nested single-line Ifs, which recurse without going through
      // ParseBlockUntil. The counter makes Else end the statements of this line.
      ++single_line_if_;
      Block then_block = ParseLineStatements();
      s->branches.emplace_back(std::move(cond), std::move(then_block));
      if (AcceptWord("else")) s->else_block = ParseLineStatements();
      --single_line_if_;
      // An optional trailing "End If" after a single-line If is consumed.
      if (IsWord("end") && PeekTok().kind == Tok::kIdent && PeekTok().lower == "if") {
        Next();
        Next();
      }
      return s;
    }
    // Block form: each branch ends at ElseIf, Else or End, left unconsumed for the loop below.
    Block body = ParseBlockUntil({"elseif", "else", "end"});
    s->branches.emplace_back(std::move(cond), std::move(body));
    while (true) {
      if (AcceptWord("elseif")) {
        ExprPtr c = ParseExpr();
        ExpectWord("then", kErrExpectedThen);
        Block b = ParseBlockUntil({"elseif", "else", "end"});
        s->branches.emplace_back(std::move(c), std::move(b));
        continue;
      }
      if (AcceptWord("else")) {
        s->else_block = ParseBlockUntil({"end"});
      }
      break;
    }
    ExpectWord("end", kErrExpectedEnd);
    ExpectWord("if", kErrExpectedIf);
    return s;
  }

  // Statements of one line separated by ':' (single-line If).
  Block ParseLineStatements() {
    // Colons arrive as kNewLine tokens flagged `colon` and separate the statements, while a real
    // line break ends the list. The list also stops before Else or "End If". After each statement,
    // the cursor must be at one of these stops.
    Block block;
    while (true) {
      if (Cur().kind == Tok::kNewLine && Cur().colon) {
        Next();
        continue;
      }
      if (AtEndOfStatement() || IsWord("else")) break;
      if (IsWord("end") && PeekTok().kind == Tok::kIdent && PeekTok().lower == "if") break;
      StmtPtr st = ParseStatement();
      if (st) block.push_back(std::move(st));
      if (!(Cur().kind == Tok::kNewLine && Cur().colon) && !AtEndOfStatement() && !IsWord("else") &&
          !IsWord("end"))
        Fail(kErrExpectedEndOfStatement);
    }
    return block;
  }

  StmtPtr ParseFor() {
    // For Each and counted For both close with Next. An optional variable after Next is consumed
    // only when it matches the loop's own name, so "Next j" on an "i" loop leaves "j" for
    // EndStatement to reject.
    const Token tok = Cur();
    Next();
    if (AcceptWord("each")) {
      auto s = At<ForEachStmt>(tok);
      const Token var = Cur();
      ExpectIdent();
      s->element = MakeName(var);
      ExpectWord("in", kErrExpectedIn);
      s->group = ParseExpr();
      EndStatement();
      s->body = ParseBlockUntil({"next"});
      Next();
      if (Cur().kind == Tok::kIdent && !AtEndOfStatement() && Cur().lower == var.lower) Next();
      return s;
    }
    auto s = At<ForStmt>(tok);
    const Token var = Cur();
    // A counter that is not an identifier fails with its own error number, not ExpectIdent's.
    if (Cur().kind != Tok::kIdent || IsReserved(Cur().lower)) Fail(kErrInvalidForVariable);
    Next();
    s->counter = MakeName(var);
    Expect(Tok::kEq, kErrExpectedEquals);
    s->from = ParseExpr();
    ExpectWord("to", kErrExpectedTo);
    s->to = ParseExpr();
    // Without Step, s->step stays null.
    if (AcceptWord("step")) s->step = ParseExpr();
    EndStatement();
    s->body = ParseBlockUntil({"next"});
    Next();
    if (Cur().kind == Tok::kIdent && Cur().lower == var.lower) Next();
    return s;
  }

  StmtPtr ParseDo() {
    // The condition sits either after Do (tested first) or after Loop (tested last), never both. A
    // plain "Do ... Loop" keeps a null condition.
    const Token tok = Cur();
    Next();
    auto s = At<DoStmt>(tok);
    if (IsWord("while") || IsWord("until")) {
      s->until = IsWord("until");
      Next();
      s->condition = ParseExpr();
      s->test_first = true;
    } else if (!AtEndOfStatement()) {
      Fail(kErrExpectedWhileUntilEnd);
    }
    EndStatement();
    s->body = ParseBlockUntil({"loop"});
    Next();
    if (IsWord("while") || IsWord("until")) {
      if (s->condition) Fail(kErrExpectedEndOfStatement);
      s->until = IsWord("until");
      Next();
      s->condition = ParseExpr();
      s->test_first = false;
    }
    return s;
  }

  StmtPtr ParseWhile() {
    // While...Wend reuses DoStmt with only the condition set; test_first and until keep DoStmt's
    // defaults.
    const Token tok = Cur();
    Next();
    auto s = At<DoStmt>(tok);
    s->condition = ParseExpr();
    EndStatement();
    s->body = ParseBlockUntil({"wend"});
    Next();
    return s;
  }

  StmtPtr ParseSelect() {
    // Anything other than Case before the first Case fails with "expected End", and so does a Case
    // after Case Else. Each test is either "Is op expr", a range "a To b", or a plain value, which
    // keeps Test's default kind.
    const Token tok = Cur();
    Next();
    ExpectWord("case", kErrExpectedCase);
    auto s = At<SelectStmt>(tok);
    s->subject = ParseExpr();
    EndStatement();
    SkipNewLines();
    bool seen_else = false;
    while (AcceptWord("case")) {
      if (seen_else) Fail(kErrExpectedEnd);
      SelectStmt::Case c;
      if (AcceptWord("else")) {
        seen_else = true;
      } else {
        do {
          SelectStmt::Test t;
          if (AcceptWord("is")) {
            t.kind = SelectStmt::Test::kIs;
            switch (Cur().kind) {
              case Tok::kEq: t.op = Op::kEq; break;
              case Tok::kNe: t.op = Op::kNe; break;
              case Tok::kLt: t.op = Op::kLt; break;
              case Tok::kLe: t.op = Op::kLe; break;
              case Tok::kGt: t.op = Op::kGt; break;
              case Tok::kGe: t.op = Op::kGe; break;
              default: Fail(kErrSyntax);
            }
            Next();
            t.a = ParseExpr();
          } else {
            t.a = ParseExpr();
            if (AcceptWord("to")) {
              t.kind = SelectStmt::Test::kRange;
              t.b = ParseExpr();
            }
          }
          c.tests.push_back(std::move(t));
        } while (Accept(Tok::kComma));
      }
      // Only one line break (or colon) after the tests is taken here; ParseBlockUntil skips any
      // further ones.
      if (Cur().kind == Tok::kNewLine) Next();
      c.body = ParseBlockUntil({"case", "end"});
      s->cases.push_back(std::move(c));
    }
    ExpectWord("end", kErrExpectedEnd);
    ExpectWord("select", kErrExpectedSelect);
    return s;
  }

  StmtPtr ParseWith() {
    // The object expression is parsed before its slot is pushed, so a leading '.' inside it still
    // refers to the enclosing With. Each With takes one extra slot in the current procedure's
    // frame.
    const Token tok = Cur();
    Next();
    auto s = At<WithStmt>(tok);
    s->object = ParseExpr();
    // With is rejected in code parsed against a DynamicScope procedure.
    if (dyn_.procedure) FailAt(kErrSyntax, tok.line, tok.column);
    s->slot = scope_->proc->num_slots++;
    EndStatement();
    scope_->with_slots.push_back(s->slot);
    s->body = ParseBlockUntil({"end"});
    scope_->with_slots.pop_back();
    Next();
    ExpectWord("with", kErrExpectedWith);
    return s;
  }

  StmtPtr ParseExit() {
    // Exit Do and Exit For set the flow. Exit Sub, Exit Function and Exit Property only check that
    // they match the enclosing procedure's kind, so at top level they fail, and they leave flow at
    // ExitStmt's default.
    const Token tok = Cur();
    Next();
    auto s = At<ExitStmt>(tok);
    Procedure::Kind k = scope_->proc->kind;
    if (AcceptWord("do")) {
      s->flow = Flow::kExitDo;
    } else if (AcceptWord("for")) {
      s->flow = Flow::kExitFor;
    } else if (AcceptWord("sub")) {
      if (k != Procedure::kSub) FailAt(kErrInvalidExit, tok.line, tok.column);
    } else if (AcceptWord("function")) {
      if (k != Procedure::kFunction) FailAt(kErrInvalidExit, tok.line, tok.column);
    } else if (AcceptWord("property")) {
      if (k != Procedure::kPropertyGet && k != Procedure::kPropertyLet &&
          k != Procedure::kPropertySet)
        FailAt(kErrInvalidExit, tok.line, tok.column);
    } else {
      Fail(kErrSyntax);
    }
    return s;
  }

  StmtPtr ParseOnError() {
    // Only "On Error Resume Next" and "On Error GoTo 0" parse; the latter leaves resume_next
    // unset.
    const Token tok = Cur();
    Next();
    ExpectWord("error", kErrSyntax);
    auto s = At<OnErrorStmt>(tok);
    if (AcceptWord("resume")) {
      ExpectWord("next", kErrSyntax);
      s->resume_next = true;
    } else if (AcceptWord("goto")) {
      if (Cur().kind != Tok::kNumber || !Cur().value.IsIntegral() || Cur().value.int32() != 0)
        Fail(kErrSyntax);
      Next();
    } else {
      Fail(kErrSyntax);
    }
    return s;
  }

  // Only names, calls and member accesses can be assigned to or called as statements.
  static bool IsCallable(const Expr* e) {
    return e->kind == ExprKind::kName || e->kind == ExprKind::kCall ||
           e->kind == ExprKind::kMember;
  }

  // True when the '(' at the cursor opens a list of two or more expressions that ends the
  // statement: "foo (a, b)", which VBScript rejects.
  bool ParenListEndsStatement() const {
    // Scans ahead without moving the cursor. For "foo (a, b)", a comma appears at depth 1 and the
    // closing ')' is followed by the line end, so this returns true. "foo (a), b" has its comma at
    // depth 0, and "foo (a, b) + 1" does not end at the ')', so both give false.
    int depth = 0;
    bool comma = false;
    for (size_t i = pos_; i < t_.size(); ++i) {
      Tok k = t_[i].kind;
      if (k == Tok::kNewLine || k == Tok::kEnd) return false;
      if (k == Tok::kLParen) ++depth;
      if (k == Tok::kRParen && --depth == 0) {
        Tok after = t_[i + 1].kind;
        return comma && (after == Tok::kNewLine || after == Tok::kEnd);
      }
      if (k == Tok::kComma && depth == 1) comma = true;
    }
    return false;
  }

  StmtPtr ParseAssignOrCall(const Token& tok, bool is_set) {
    // `statement` is true, so in "foo (1), 2" the spaced '(' is left for the argument list.
    ExprPtr target = ParsePostfix(true);
    if (!IsCallable(target.get())) FailAt(kErrExpectedStatement, tok.line, tok.column);
    if (Accept(Tok::kEq)) {
      auto s = At<AssignStmt>(tok);
      s->is_set = is_set;
      s->value = ParseExpr();
      // For "s = s & x & y", the append parts are recorded so the value can be built by appending
      // to s. Every right operand must pass WithoutUserCalls, the leftmost operand must be the
      // target itself, and there must be at most 16 parts.
      if (!is_set && target->kind == ExprKind::kName) {
        // Walk down the left spine of "&": s & a & b parses as ((s & a) & b).
        std::vector<Expr*> parts;
        Expr* e = s->value.get();
        bool ok = true;
        while (e->kind == ExprKind::kBinary && static_cast<BinaryExpr*>(e)->op == Op::kConcat) {
          auto* b = static_cast<BinaryExpr*>(e);
          if (!WithoutUserCalls(b->right.get())) ok = false;
          parts.push_back(b->right.get());
          e = b->left.get();
        }
        if (ok && !parts.empty() && e->kind == ExprKind::kName &&
            static_cast<NameExpr*>(e)->lower == static_cast<NameExpr*>(target.get())->lower &&
            parts.size() <= 16) {
          // The parts are collected from the right end inward, so they are reversed into source
          // order. For "s = s & x & "!"", the walk gathers "!" then x, and the stored parts are
          // [x, "!"].
          s->append_parts.assign(parts.rbegin(), parts.rend());
        }
      }
      s->target = std::move(target);
      return s;
    }
    // Set requires an assignment.
    if (is_set) Fail(kErrExpectedEquals);
    auto s = At<CallStmt>(tok);
    if (AtStatementStop()) {
      // "foo(a)" passes a by value; "foo(a, b)" needs Call.
      if (target->kind == ExprKind::kCall) {
        auto* c = static_cast<CallExpr*>(target.get());
        if (c->args.size() > 1) FailAt(kErrParensOnSubCall, tok.line, tok.column);
        // An argument already in parentheses, such as "foo((a))", is not wrapped again.
        if (c->args.size() == 1 && c->args[0]->kind != ExprKind::kParen) {
          auto p = std::make_unique<ParenExpr>();
          p->line = c->args[0]->line;
          p->column = c->args[0]->column;
          p->inner = std::move(c->args[0]);
          c->args[0] = std::move(p);
        }
      }
      s->call = std::move(target);
      return s;
    }
    // Arguments without parentheses: foo a, (b), c
    if (Cur().kind == Tok::kLParen && ParenListEndsStatement()) Fail(kErrParensOnSubCall);
    // The call takes the statement's position, and each argument is a full expression separated by
    // commas.
    auto call = At<CallExpr>(tok);
    if (target->kind == ExprKind::kName) static_cast<NameExpr*>(target.get())->call_target = true;
    call->target = std::move(target);
    do {
      call->args.push_back(ParseExpr());
    } while (Accept(Tok::kComma));
    s->call = std::move(call);
    return s;
  }

  // An expression that cannot run script code: appending it in place is safe.
  static bool WithoutUserCalls(const Expr* e) {
    // Only literals, names, parentheses and operators over them pass. Calls, member accesses, New
    // and Me return false, as do any other kinds.
    switch (e->kind) {
      case ExprKind::kLiteral:
      case ExprKind::kName: return true;
      case ExprKind::kParen: return WithoutUserCalls(static_cast<const ParenExpr*>(e)->inner.get());
      case ExprKind::kUnary: return WithoutUserCalls(static_cast<const UnaryExpr*>(e)->operand.get());
      case ExprKind::kBinary: {
        auto* b = static_cast<const BinaryExpr*>(e);
        return WithoutUserCalls(b->left.get()) && WithoutUserCalls(b->right.get());
      }
      default: return false;
    }
  }

  // ---- expressions
  ExprPtr ParseExpr() {
    // Precedence from loosest to tightest is Imp, Eqv, Xor, Or, And, Not, comparisons, &, + and -,
    // Mod, \, * and /, unary sign, ^, then postfix. Each binary level loops, so operators of the
    // same level are left-associative.
    DepthGuard guard(this);
    return ParseImp();
  }

  void Grow(Expr* e, const Expr* child, const Token& tok) {
    // A node's height is one more than its tallest child. Because left-associative loops grow
    // height without extra DepthGuard nesting, a chain of n "&" operators is at least n tall, and
    // more than kMaxHeight fails.
    if (child && child->height + 1 > e->height) e->height = child->height + 1;
    if (e->height > kMaxHeight) FailAt(kErrOutOfStack, tok.line, tok.column);
  }

  // Parentheses only matter for passing an argument by value: an operand needs no node
  // of its own for them.
  static ExprPtr Unwrap(ExprPtr e) {
    // Loops because parentheses can stack, as in "((a))".
    while (e->kind == ExprKind::kParen) {
      ExprPtr inner = std::move(static_cast<ParenExpr*>(e.get())->inner);
      e = std::move(inner);
    }
    return e;
  }

  ExprPtr Binary(Op op, ExprPtr l, ExprPtr r, const Token& tok) {
    l = Unwrap(std::move(l));
    r = Unwrap(std::move(r));
    auto b = At<BinaryExpr>(tok);
    Grow(b.get(), l.get(), tok);
    Grow(b.get(), r.get(), tok);
    b->op = op;
    // The flags are computed after unwrapping, so "(5)" counts as a literal. They feed
    // ApplyBinary's literal rules: a string variable compared with the constant 9 is compared as a
    // number.
    b->left_literal = IsLiteral(l.get());
    b->right_literal = IsLiteral(r.get());
    b->left = std::move(l);
    b->right = std::move(r);
    return b;
  }
  static bool IsLiteral(const Expr* e) {
    // A literal or a negated literal such as "-5"; anything else is an expression.
    if (e->kind == ExprKind::kLiteral) return true;
    if (e->kind == ExprKind::kUnary) {
      auto* u = static_cast<const UnaryExpr*>(e);
      return u->op == Op::kNeg && u->operand->kind == ExprKind::kLiteral;
    }
    return false;
  }

  ExprPtr ParseImp() {
    ExprPtr l = ParseEqv();
    while (IsWord("imp")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kImp, std::move(l), ParseEqv(), tok);
    }
    return l;
  }
  ExprPtr ParseEqv() {
    ExprPtr l = ParseXor();
    while (IsWord("eqv")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kEqv, std::move(l), ParseXor(), tok);
    }
    return l;
  }
  ExprPtr ParseXor() {
    ExprPtr l = ParseOr();
    while (IsWord("xor")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kXor, std::move(l), ParseOr(), tok);
    }
    return l;
  }
  ExprPtr ParseOr() {
    ExprPtr l = ParseAnd();
    while (IsWord("or")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kOr, std::move(l), ParseAnd(), tok);
    }
    return l;
  }
  ExprPtr ParseAnd() {
    ExprPtr l = ParseNot();
    while (IsWord("and")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kAnd, std::move(l), ParseNot(), tok);
    }
    return l;
  }
  ExprPtr ParseNot() {
    // Not binds looser than comparisons, so "Not a = b" parses as Not (a = b). Chained Nots
    // recurse, each under a DepthGuard.
    if (IsWord("not")) {
      DepthGuard guard(this);
      const Token tok = Cur();
      Next();
      auto u = At<UnaryExpr>(tok);
      u->op = Op::kNot;
      u->operand = ParseNot();
      Grow(u.get(), u->operand.get(), tok);
      return u;
    }
    return ParseCompare();
  }
  ExprPtr ParseCompare() {
    // Comparisons, including the word Is, chain left to right, so "a = b = c" is (a = b) = c.
    ExprPtr l = ParseConcat();
    while (true) {
      const Token tok = Cur();
      Op op;
      switch (tok.kind) {
        case Tok::kEq: op = Op::kEq; break;
        case Tok::kNe: op = Op::kNe; break;
        case Tok::kLt: op = Op::kLt; break;
        case Tok::kLe: op = Op::kLe; break;
        case Tok::kGt: op = Op::kGt; break;
        case Tok::kGe: op = Op::kGe; break;
        case Tok::kIdent:
          if (tok.lower == "is") {
            op = Op::kIs;
            break;
          }
          return l;
        default: return l;
      }
      // The second token is merged only when it directly follows the '=', with no blank between
      // them.
      Next();
      // "=<" and "=>" are accepted as "<=" and ">=".
      if (op == Op::kEq && Cur().kind == Tok::kLt && !Cur().space_before) op = Op::kLe, Next();
      else if (op == Op::kEq && Cur().kind == Tok::kGt && !Cur().space_before) op = Op::kGe, Next();
      l = Binary(op, std::move(l), ParseConcat(), tok);
    }
  }
  ExprPtr ParseConcat() {
    // & is looser than + and -, so "a & b + c" is a & (b + c).
    ExprPtr l = ParseAdd();
    while (Cur().kind == Tok::kAmp) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kConcat, std::move(l), ParseAdd(), tok);
    }
    return l;
  }
  ExprPtr ParseAdd() {
    ExprPtr l = ParseMod();
    while (Cur().kind == Tok::kPlus || Cur().kind == Tok::kMinus) {
      const Token tok = Cur();
      Next();
      l = Binary(tok.kind == Tok::kPlus ? Op::kAdd : Op::kSub, std::move(l), ParseMod(), tok);
    }
    return l;
  }
  ExprPtr ParseMod() {
    // Mod is looser than \, which is looser than * and /.
    ExprPtr l = ParseIntDiv();
    while (IsWord("mod")) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kMod, std::move(l), ParseIntDiv(), tok);
    }
    return l;
  }
  ExprPtr ParseIntDiv() {
    ExprPtr l = ParseMul();
    while (Cur().kind == Tok::kBackslash) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kIntDiv, std::move(l), ParseMul(), tok);
    }
    return l;
  }
  ExprPtr ParseMul() {
    ExprPtr l = ParseUnary();
    while (Cur().kind == Tok::kStar || Cur().kind == Tok::kSlash) {
      const Token tok = Cur();
      Next();
      l = Binary(tok.kind == Tok::kStar ? Op::kMul : Op::kDiv, std::move(l), ParseUnary(), tok);
    }
    return l;
  }
  ExprPtr ParseUnary() {
    // A sign binds looser than ^ but tighter than * and /. "-2 ^ 2" negates 2 ^ 2, giving -4. A
    // unary plus adds no node.
    if (Cur().kind == Tok::kMinus || Cur().kind == Tok::kPlus) {
      DepthGuard guard(this);
      const Token tok = Cur();
      Next();
      ExprPtr operand = ParseUnary();
      if (tok.kind == Tok::kPlus) return operand;
      return Negate(std::move(operand), tok);
    }
    return ParsePow();
  }
  ExprPtr Negate(ExprPtr operand, const Token& tok) {
    auto u = At<UnaryExpr>(tok);
    u->op = Op::kNeg;
    Grow(u.get(), operand.get(), tok);
    u->operand = std::move(operand);
    return u;
  }
  ExprPtr ParsePow() {
    // ^ is left-associative, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, and its right operand may carry its
    // own signs, as in "2 ^ -1".
    ExprPtr l = ParsePostfix(false);
    while (Cur().kind == Tok::kCaret) {
      const Token tok = Cur();
      Next();
      l = Binary(Op::kPow, std::move(l), ParsePowOperand(), tok);
    }
    return l;
  }
  ExprPtr ParsePowOperand() {
    if (Cur().kind == Tok::kMinus || Cur().kind == Tok::kPlus) {
      DepthGuard guard(this);
      const Token tok = Cur();
      Next();
      ExprPtr operand = ParsePowOperand();
      if (tok.kind == Tok::kPlus) return operand;
      return Negate(std::move(operand), tok);
    }
    return ParsePostfix(false);
  }

  std::vector<ExprPtr> ParseArgs() {
    // Called after the '(' is consumed; "()" gives no arguments, and an empty argument such as
    // "f(1,,2)" fails in ParseExpr.
    std::vector<ExprPtr> args;
    if (Accept(Tok::kRParen)) return args;
    do {
      args.push_back(ParseExpr());
    } while (Accept(Tok::kComma));
    Expect(Tok::kRParen, kErrExpectedRParen);
    return args;
  }

  // A primary followed by member accesses and argument lists. In a statement, a '(' after a
  // blank starts the arguments of a call ("foo (1), 2"), so it ends the chain there.
  ExprPtr ParsePostfix(bool statement) {
    // A leading '.' is only valid inside With and binds to the innermost With slot. A '.' preceded
    // by a blank does not continue the chain.
    DepthGuard guard(this);
    const Token tok = Cur();
    ExprPtr e;
    if (tok.kind == Tok::kDot) {
      if (scope_->with_slots.empty()) Fail(kErrSyntax);
      Next();
      if (Cur().kind != Tok::kIdent) Fail(kErrExpectedIdentifier);
      auto m = At<MemberExpr>(tok);
      m->with_slot = scope_->with_slots.back();
      m->name = Cur().text;
      m->lower = Cur().lower;
      Next();
      e = std::move(m);
    } else {
      e = ParsePrimary();
    }
    while (true) {
      if (Cur().kind == Tok::kDot && !Cur().space_before) {
        const Token dot = Cur();
        Next();
        if (Cur().kind != Tok::kIdent) Fail(kErrExpectedIdentifier);
        auto m = At<MemberExpr>(dot);
        m->name = Cur().text;
        m->lower = Cur().lower;
        Grow(m.get(), e.get(), dot);
        m->object = std::move(e);
        Next();
        e = std::move(m);
        continue;
      }
      if (Cur().kind == Tok::kLParen) {
        // A '(' after a literal or a parenthesised expression ends the chain; "(a)(1)" is not a
        // call.
        if (e->kind != ExprKind::kName && e->kind != ExprKind::kMember &&
            e->kind != ExprKind::kCall)
          return e;
        if (statement && Cur().space_before) return e;
        const Token paren = Cur();
        Next();
        // The CallExpr takes the position of the chain's first token.
        auto c = At<CallExpr>(tok);
        if (e->kind == ExprKind::kName) static_cast<NameExpr*>(e.get())->call_target = true;
        Grow(c.get(), e.get(), paren);
        c->target = std::move(e);
        c->args = ParseArgs();
        for (const auto& a : c->args) Grow(c.get(), a.get(), paren);
        e = std::move(c);
        continue;
      }
      return e;
    }
  }

  ExprPtr ParsePrimary() {
    // The literal words, Me and New are handled before reserved words are rejected as operands.
    // Any other identifier becomes a name use in the current scope.
    const Token tok = Cur();
    switch (tok.kind) {
      case Tok::kNumber:
      case Tok::kDate: {
        auto l = At<LiteralExpr>(tok);
        l->value = tok.value;
        Next();
        return l;
      }
      case Tok::kString: {
        auto l = At<LiteralExpr>(tok);
        l->value = Value::String(tok.text);
        Next();
        return l;
      }
      case Tok::kLParen: {
        Next();
        auto p = At<ParenExpr>(tok);
        p->inner = ParseExpr();
        Grow(p.get(), p->inner.get(), tok);
        Expect(Tok::kRParen, kErrExpectedRParen);
        return p;
      }
      case Tok::kIdent: {
        const std::string& w = tok.lower;
        auto literal = [&](Value v) {
          auto l = At<LiteralExpr>(tok);
          l->value = std::move(v);
          Next();
          return l;
        };
        if (w == "true") return literal(Value::Boolean(true));
        if (w == "false") return literal(Value::Boolean(false));
        if (w == "empty") return literal(Value());
        if (w == "null") return literal(Value::Null());
        if (w == "nothing") return literal(Value::Nothing());
        if (w == "me") {
          // Me needs an enclosing class, or a DynamicScope procedure that belongs to a class.
          if (!class_ && !(dyn_.procedure && dyn_.procedure->owner)) Fail(kErrInvalidMe);
          Next();
          return At<MeExpr>(tok);
        }
        if (w == "new") {
          Next();
          auto n = At<NewExpr>(tok);
          // The class name is only recorded, in lower case as well, for lookup by name.
          n->class_name = ExpectIdent();
          n->lower = ToLower(n->class_name);
          return n;
        }
        if (IsReserved(w)) Fail(kErrExpectedExpression);
        Next();
        return MakeName(tok);
      }
      default: Fail(kErrExpectedExpression);
    }
  }

  std::vector<Token> t_;
  // Index of the current token; it never passes the last one.
  size_t pos_ = 0;
  DynamicScope dyn_;
  std::unique_ptr<Module> mod_;
  // Points at the Scope of the procedure being parsed, which lives on the frame of
  // ParseModuleBody, ParseExpressionOnly or ParseProcedure.
  Scope* scope_ = nullptr;
  // Non-null only while a class body is being parsed.
  ClassDef* class_ = nullptr;
  // Lower-cased names of the classes already finished, used to reject duplicate class names.
  std::vector<std::string> classes_seen_;
  // Current DepthGuard nesting, checked against kMaxNesting.
  int depth_ = 0;
  int single_line_if_ = 0;
};

std::vector<std::string> SplitLines(std::string_view source) {
  // Splits on '\n' and drops one trailing '\r' per line. n line breaks give n+1 lines, so "a\nb\n"
  // gives {"a", "b", ""} and an empty source gives one empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= source.size(); ++i) {
    if (i == source.size() || source[i] == '\n') {
      std::string line(source.substr(start, i - start));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = i + 1;
    }
  }
  return lines;
}

}  // namespace

std::unique_ptr<Module> ParseModule(std::string_view source, DynamicScope scope) {
  // The lines are split before tokenizing, so errors thrown by Tokenize as well as by the parser
  // can be given the text of their 1-based line. The lines are then stored on the module.
  std::vector<std::string> lines = SplitLines(source);
  try {
    Parser parser(Tokenize(source), scope);
    std::unique_ptr<Module> mod = parser.ParseModuleBody();
    mod->lines = std::move(lines);
    return mod;
  } catch (ScriptException& e) {
    e.error.source = std::string(kCompileErrorSource);
    if (e.error.line > 0 && e.error.line <= static_cast<int>(lines.size()))
      e.error.text = lines[e.error.line - 1];
    throw;
  }
}

ExprPtr ParseExpression(std::string_view source, DynamicScope scope) {
  // Compile errors are marked with the compile-error source, but no line text is attached.
  try {
    Parser parser(Tokenize(source), scope);
    return parser.ParseExpressionOnly();
  } catch (ScriptException& e) {
    e.error.source = std::string(kCompileErrorSource);
    throw;
  }
}

}  // namespace vnt::script
