#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/script/lexer.h"
#include "events/script/value.h"

namespace vnt::script {

class Runtime;
struct Procedure;
struct ClassDef;
struct GlobalEntry;
struct BuiltinFunction;

// How a statement ends: normally, or by an Exit that an enclosing construct consumes.
enum class Flow : uint8_t { kNormal, kExitFor, kExitDo, kExitProc };

// Every node keeps the line and column (1-based) of its first token.
struct Node {
  int line = 0;
  int column = 0;
  virtual ~Node() = default;
};

enum class ExprKind : uint8_t { kLiteral, kName, kCall, kMember, kUnary, kBinary, kParen, kNew, kMe };

struct Expr : Node {
  explicit Expr(ExprKind k) : kind(k) {}
  const ExprKind kind;
  int height = 1;  // of the subtree: evaluating it recurses this deep
  virtual Value Eval(Runtime& rt) = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

struct LiteralExpr : Expr {
  LiteralExpr() : Expr(ExprKind::kLiteral) {}
  Value value;
  Value Eval(Runtime& rt) override;
};

// What a name stands for, found once (at parse time for locals and class members, at first
// use for globals and built-in functions) and kept in the node.
enum class Binding : uint8_t {
  kUnresolved,
  kLocal,        // slot of the running procedure
  kGlobal,       // a global variable, constant, procedure or class
  kField,        // field of Me
  kClassMember,  // method or property of Me
  kBuiltin,      // built-in function or constant
};

struct NameExpr : Expr {
  NameExpr() : Expr(ExprKind::kName) {}
  std::string name;
  std::string lower;
  bool call_target = false;  // written with an argument list: never the function's own result
  Binding binding = Binding::kUnresolved;
  int slot = -1;           // kLocal, kField: slot; kClassMember: member number
  int implicit_slot = -1;  // local slot an undeclared name of a procedure falls back to
  GlobalEntry* global = nullptr;
  const BuiltinFunction* builtin = nullptr;
  Value Eval(Runtime& rt) override;
};

// name(args), obj.member(args): a call, an array element or a default-member access.
struct CallExpr : Expr {
  CallExpr() : Expr(ExprKind::kCall) {}
  ExprPtr target;  // NameExpr or MemberExpr
  std::vector<ExprPtr> args;
  Value Eval(Runtime& rt) override;
};

// obj.member, or .member inside With (object is null, with_slot names the With's slot).
struct MemberExpr : Expr {
  MemberExpr() : Expr(ExprKind::kMember) {}
  ExprPtr object;
  int with_slot = -1;
  std::string name;
  std::string lower;
  // Call-site cache of the member number for one family of objects.
  const void* cached_family = nullptr;
  int cached_member = kUnknownMember;
  Value Eval(Runtime& rt) override;
};

enum class Op : uint8_t {
  kNeg, kNot,
  kPow, kMul, kDiv, kIntDiv, kMod, kAdd, kSub, kConcat,
  kEq, kNe, kLt, kLe, kGt, kGe, kIs,
  kAnd, kOr, kXor, kEqv, kImp,
};

struct UnaryExpr : Expr {
  UnaryExpr() : Expr(ExprKind::kUnary) {}
  Op op = Op::kNeg;
  ExprPtr operand;
  Value Eval(Runtime& rt) override;
};

struct BinaryExpr : Expr {
  BinaryExpr() : Expr(ExprKind::kBinary) {}
  Op op = Op::kAdd;
  ExprPtr left, right;
  // Comparisons between a variable and a literal convert the variable to the literal's kind.
  bool left_literal = false, right_literal = false;
  Value Eval(Runtime& rt) override;
};

// (expr): the value of expr, passed by value even to a ByRef parameter.
struct ParenExpr : Expr {
  ParenExpr() : Expr(ExprKind::kParen) {}
  ExprPtr inner;
  Value Eval(Runtime& rt) override;
};

struct NewExpr : Expr {
  NewExpr() : Expr(ExprKind::kNew) {}
  std::string class_name;
  std::string lower;
  Value Eval(Runtime& rt) override;
};

struct MeExpr : Expr {
  MeExpr() : Expr(ExprKind::kMe) {}
  Value Eval(Runtime& rt) override;
};

struct Stmt : Node {
  virtual Flow Exec(Runtime& rt) = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct AssignStmt : Stmt {
  ExprPtr target;  // NameExpr, CallExpr or MemberExpr
  ExprPtr value;
  bool is_set = false;
  // s = s & a & b ...: the parts after s when none of them can run script code, so that
  // the text may be appended to s in place (they point into `value`).
  std::vector<Expr*> append_parts;
  Flow Exec(Runtime& rt) override;
};

struct CallStmt : Stmt {
  ExprPtr call;  // NameExpr, CallExpr or MemberExpr
  Flow Exec(Runtime& rt) override;
};

struct DimStmt : Stmt {
  struct Item {
    std::unique_ptr<NameExpr> target;
    std::vector<int32_t> upper;  // Dim a(2, 3): a fixed array
  };
  std::vector<Item> items;
  Flow Exec(Runtime& rt) override;
};

struct ReDimStmt : Stmt {
  struct Item {
    ExprPtr target;
    std::vector<ExprPtr> upper;
  };
  bool preserve = false;
  std::vector<Item> items;
  Flow Exec(Runtime& rt) override;
};

struct EraseStmt : Stmt {
  ExprPtr target;
  Flow Exec(Runtime& rt) override;
};

struct IfStmt : Stmt {
  std::vector<std::pair<ExprPtr, Block>> branches;
  Block else_block;
  Flow Exec(Runtime& rt) override;
};

struct SelectStmt : Stmt {
  struct Test {
    enum Kind { kValue, kRange, kIs } kind = kValue;
    Op op = Op::kEq;
    ExprPtr a, b;
  };
  struct Case {
    std::vector<Test> tests;  // empty: Case Else
    Block body;
  };
  ExprPtr subject;
  std::vector<Case> cases;
  Flow Exec(Runtime& rt) override;
};

struct ForStmt : Stmt {
  std::unique_ptr<NameExpr> counter;
  ExprPtr from, to, step;
  Block body;
  Flow Exec(Runtime& rt) override;
};

struct ForEachStmt : Stmt {
  std::unique_ptr<NameExpr> element;
  ExprPtr group;
  Block body;
  Flow Exec(Runtime& rt) override;
};

// Do [While|Until c] ... Loop [While|Until c], and While ... Wend.
struct DoStmt : Stmt {
  ExprPtr condition;  // null: loop until Exit Do
  bool test_first = true;
  bool until = false;
  Block body;
  Flow Exec(Runtime& rt) override;
};

struct WithStmt : Stmt {
  ExprPtr object;
  int slot = -1;
  Block body;
  Flow Exec(Runtime& rt) override;
};

struct ExitStmt : Stmt {
  Flow flow = Flow::kExitProc;
  Flow Exec(Runtime& rt) override;
};

struct OnErrorStmt : Stmt {
  bool resume_next = false;
  Flow Exec(Runtime& rt) override;
};

// Sub, Function, Property Get/Let/Set, and the top-level code of a module.
struct Procedure {
  enum Kind { kSub, kFunction, kPropertyGet, kPropertyLet, kPropertySet, kTopLevel };
  struct Param {
    std::string name;
    std::string lower;
    bool by_ref = true;
  };
  Kind kind = kSub;
  std::string name;
  std::string lower;
  std::vector<Param> params;  // slots 0 .. params.size()-1
  int result_slot = -1;       // Function and Property Get: the slot the name assigns
  int num_slots = 0;
  std::unordered_map<std::string, int> locals;  // every named slot, for Eval and Execute
  Block body;
  bool is_public = true;
  bool is_default = false;
  ClassDef* owner = nullptr;
  const struct Module* module = nullptr;
  bool option_explicit = false;
  int line = 0;
  int column = 0;
};

struct ClassDef {
  struct Field {
    std::string name;
    std::string lower;
    bool is_public = true;
    std::vector<int32_t> upper;  // a fixed array field
  };
  struct Member {
    std::string name;
    bool is_public = true;
    Procedure* method = nullptr;  // Sub or Function
    Procedure* get = nullptr;
    Procedure* let = nullptr;
    Procedure* set = nullptr;
  };
  std::string name;
  std::string lower;
  std::vector<Field> fields;    // member numbers 1 .. fields.size()
  std::vector<Member> members;  // member numbers after the fields
  std::unordered_map<std::string, int> index;  // lower name -> member number
  int default_member = -1;
  Procedure* initialize = nullptr;
  Procedure* terminate = nullptr;
  std::vector<std::unique_ptr<Procedure>> procedures;
  struct Module* module = nullptr;  // the code it came from

  int FieldNumber(int field) const { return field + 1; }
  int MemberNumber(int member) const { return static_cast<int>(fields.size()) + 1 + member; }
};

// One piece of code given to AddCode, Execute or ExecuteGlobal, kept while the control lives.
struct Module : std::enable_shared_from_this<Module> {
  std::unique_ptr<Procedure> top;  // its slots hold the hidden values of top-level With
  std::vector<std::unique_ptr<Procedure>> procedures;
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::vector<std::pair<std::string, Value>> constants;  // top-level Const, set before running
  std::vector<std::string> globals;                      // top-level Dim names
  bool option_explicit = false;
  std::vector<std::string> lines;  // source lines, for Error.Text
};

}  // namespace vnt::script
