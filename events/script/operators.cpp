#include "events/script/operators.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "events/script/script_error.h"

namespace vnt::script {
namespace {

// Arithmetic ranks: the result of + - * takes the wider operand's kind.
enum Rank { kRByte, kRBool, kRInteger, kRLong, kRSingle, kRDouble, kRCurrency, kRDate };

// Empty ranks as Integer and String as Double, so "2" + 3 reaches Arithmetic as Double and gives
// 5. Null, objects and other kinds raise a type mismatch.
Rank RankOf(const Value& v) {
  switch (v.type()) {
    case Type::kEmpty: return kRInteger;
    case Type::kBoolean: return kRBool;
    case Type::kByte: return kRByte;
    case Type::kInteger: return kRInteger;
    case Type::kLong: return kRLong;
    case Type::kSingle: return kRSingle;
    case Type::kDouble: return kRDouble;
    case Type::kCurrency: return kRCurrency;
    case Type::kDate: return kRDate;
    case Type::kString: return kRDouble;
    default: ThrowError(kErrTypeMismatch);
  }
}

// Integer result in the narrowest kind from `start` that holds it, else Double.
Value FitInteger(int64_t n, Rank start) {
  // start is the lowest kind allowed. Integer 30000 + 30000 gives 60000, which becomes Long. Byte
  // 200 + 100 gives 300, which becomes Integer. Long 2000000000 + 2000000000 becomes Double.
  if (start <= kRByte && n >= 0 && n <= 255) return Value::Byte(static_cast<uint8_t>(n));
  if (start <= kRInteger && n >= -32768 && n <= 32767) return Value::Integer(static_cast<int32_t>(n));
  if (n >= INT32_MIN && n <= INT32_MAX) return Value::Long(static_cast<int32_t>(n));
  return Value::Double(static_cast<double>(n));
}

Value Arithmetic(Op op, const Value& a, const Value& b) {
  Rank ra = RankOf(a), rb = RankOf(b);
  Rank r = std::max(ra, rb);
  // Boolean with Boolean, or Boolean with Byte (kRBool outranks kRByte), computes as Integer.
  if (ra == kRBool && rb == kRBool) r = kRInteger;
  if (r == kRBool) r = kRInteger;  // Boolean with Byte
  // Currency with Single or Double gives Double, although Currency outranks both. Currency with
  // Long, or with Currency, stays Currency.
  if ((ra == kRCurrency || rb == kRCurrency) && (ra >= kRSingle && rb >= kRSingle) &&
      ra != rb && ra != kRDate && rb != kRDate)
    r = kRDouble;  // Currency with Single or Double
  if (r == kRSingle && (ra == kRLong || rb == kRLong)) r = kRDouble;
  if (r <= kRLong) {
    // Both operands are truncated to int64. Their values lie in the 32-bit range, so the sum,
    // difference or product cannot overflow before FitInteger.
    int64_t x = static_cast<int64_t>(ToDouble(a)), y = static_cast<int64_t>(ToDouble(b));
    int64_t n = op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y;
    return FitInteger(n, r == kRByte ? kRByte : r);
  }
  if (r == kRCurrency) {
    // The product of two scaled Currency values is divided by 10000 to return to the same scale.
    // The int64 range is checked before rounding.
    long double x = static_cast<long double>(ToCurrency(a)), y = static_cast<long double>(ToCurrency(b));
    long double n = op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y / 10000.0L;
    if (std::fabs(n) >= 9.2233720368547758e18L) ThrowError(kErrOverflow);
    return Value::Currency(static_cast<int64_t>(std::nearbyint(static_cast<double>(n))));
  }
  double x = ToDouble(a), y = ToDouble(b);
  double n = op == Op::kAdd ? x + y : op == Op::kSub ? x - y : x * y;
  if (!std::isfinite(n)) ThrowError(kErrOverflow);
  // Date - Date gives the Double difference, and any product involving a Date gives Double. Date +
  // 1 or Date - 1 stays a Date.
  if (r == kRDate) {
    if (op == Op::kSub && ra == kRDate && rb == kRDate) return Value::Double(n);
    if (op == Op::kMul) return Value::Double(n);
    return Value::Date(n);
  }
  if (r == kRSingle) return Value::Single(n);
  return Value::Double(n);
}

bool SmallInteger(const Value& v) {
  Type t = v.type();
  return t == Type::kEmpty || t == Type::kBoolean || t == Type::kByte || t == Type::kInteger;
}

int32_t IntegerOperand(const Value& v) { return ToLong(v); }

// Boolean only when both operands are Boolean, and Byte only when both are Byte. True And 5 is
// Integer 5, because both are small kinds.
Value LogicResult(int64_t n, const Value& a, const Value& b) {
  if (a.type() == Type::kBoolean && b.type() == Type::kBoolean) return Value::Boolean(n != 0);
  if (a.type() == Type::kByte && b.type() == Type::kByte)
    return Value::Byte(static_cast<uint8_t>(n));
  if (SmallInteger(a) && SmallInteger(b)) return Value::Integer(static_cast<int16_t>(n));
  return Value::Long(static_cast<int32_t>(n));
}

// Null-aware tri-state of a logical operand: 0 false, 1 true, 2 Null (for Boolean results).
Value Logical(Op op, const Value& a, const Value& b) {
  // And with a known 0 gives 0, and Or with a known True (-1) gives that operand. Xor and Eqv with
  // Null always give Null.
  bool an = a.IsNull(), bn = b.IsNull();
  if (an || bn) {
    // The known operand may decide the result on its own.
    auto known = [](const Value& v) { return ToLong(v); };
    switch (op) {
      case Op::kAnd:
        if (!an && known(a) == 0) return LogicResult(0, a, a);
        if (!bn && known(b) == 0) return LogicResult(0, b, b);
        return Value::Null();
      case Op::kOr:
        if (!an && known(a) == -1) return LogicResult(-1, a, a);
        if (!bn && known(b) == -1) return LogicResult(-1, b, b);
        if (!an && a.type() != Type::kBoolean && known(a) != 0) return Value::Null();
        return Value::Null();
      case Op::kImp:
        // False Imp Null is True, and Null Imp True keeps b's kind. Every other Imp with Null
        // gives Null.
        if (!an && known(a) == 0) return Value::Boolean(true);    // False Imp Null
        if (!bn && known(b) == -1) return LogicResult(-1, b, b);  // Null Imp True
        return Value::Null();
      default: return Value::Null();
    }
  }
  // Bitwise on 32-bit operands: 12 And 10 is 8, 5 Eqv 3 is ~6 = -7, and Imp computes (Not x) Or y.
  int64_t x = IntegerOperand(a), y = IntegerOperand(b);
  int64_t n;
  switch (op) {
    case Op::kAnd: n = x & y; break;
    case Op::kOr: n = x | y; break;
    case Op::kXor: n = x ^ y; break;
    case Op::kEqv: n = ~(x ^ y); break;
    default: n = (~x) | y; break;  // Imp
  }
  return LogicResult(n, a, b);
}

bool IsNumberLike(const Value& v) {
  return v.IsNumeric() || v.type() == Type::kCurrency;
}

}  // namespace

// Compares byte by byte; text_compare lowers both bytes with tolower first. A shorter prefix sorts
// first, so "ab" < "abc".
int CompareText(std::string_view a, std::string_view b, bool text_compare) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (text_compare) {
      x = static_cast<unsigned char>(std::tolower(x));
      y = static_cast<unsigned char>(std::tolower(y));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// A string meets Empty as "". When only the number is a literal, the string is parsed as a number,
// and failure raises a type mismatch. When only the string is a literal, the number is compared as
// text: a variable holding 9 against "10" compares "10" with "9" and reports 9 as greater.
// Otherwise the number is less than the string.
int CompareValues(const Value& a, const Value& b, bool text_compare, bool left_literal,
                  bool right_literal) {
  bool as = a.IsString(), bs = b.IsString();
  if (as && bs) return CompareText(a.str(), b.str(), text_compare);
  if (as && b.IsEmpty()) return CompareText(a.str(), "", text_compare);
  if (bs && a.IsEmpty()) return CompareText("", b.str(), text_compare);
  if (as || bs) {
    const Value& s = as ? a : b;
    const Value& n = as ? b : a;
    if (!IsNumberLike(n)) ThrowError(kErrTypeMismatch);
    bool string_literal = as ? left_literal : right_literal;
    bool number_literal = as ? right_literal : left_literal;
    int sign = as ? 1 : -1;  // result for "string first"
    if (number_literal && !string_literal) {
      double d;
      if (!ParseNumber(s.str(), &d)) ThrowError(kErrTypeMismatch);
      double x = ToDouble(n);
      int c = d < x ? -1 : d > x ? 1 : 0;
      return sign * c;
    }
    if (string_literal && !number_literal) {
      return sign * CompareText(s.str(), ToStr(n), text_compare);
    }
    return sign;  // a number is less than a string
  }
  if (a.type() == Type::kCurrency && b.type() == Type::kCurrency) {
    return a.currency() < b.currency() ? -1 : a.currency() > b.currency() ? 1 : 0;
  }
  // Integral kinds compare as int32 without going through double.
  if (a.IsIntegral() && b.IsIntegral()) {
    return a.int32() < b.int32() ? -1 : a.int32() > b.int32() ? 1 : 0;
  }
  // Empty may meet numbers here. Any other mix raises a type mismatch.
  if ((IsNumberLike(a) || a.IsEmpty()) && (IsNumberLike(b) || b.IsEmpty())) {
    double x = ToDouble(a), y = ToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  ThrowError(kErrTypeMismatch);
}

Value ApplyBinary(Op op, const Value& a, const Value& b, bool left_literal, bool right_literal) {
  if (a.IsArray() || b.IsArray() || a.type() == Type::kError || b.type() == Type::kError)
    ThrowError(kErrTypeMismatch);
  // An Is comparison that reaches this function always raises Object required.
  if (op == Op::kIs) ThrowError(kErrObjectRequired);
  if (op == Op::kConcat) {
    // Only Null & Null is Null. A single Null operand goes through ToConcatText.
    if (a.IsNull() && b.IsNull()) return Value::Null();
    if (a.IsObject() || b.IsObject()) ThrowError(kErrTypeMismatch);
    return Value::String(ToConcatText(a) + ToConcatText(b));
  }
  if (a.IsObject() || b.IsObject()) ThrowError(kErrTypeMismatch);
  // Logical operators run before the Null check below, so their partial Null rules apply.
  switch (op) {
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor:
    case Op::kEqv:
    case Op::kImp: return Logical(op, a, b);
    default: break;
  }
  if (a.IsNull() || b.IsNull()) return Value::Null();
  switch (op) {
    // Two strings, or a string with Empty, concatenate. A string with any number falls through to
    // numeric addition.
    case Op::kAdd:
      if (a.IsString() && (b.IsString() || b.IsEmpty()))
        return Value::String(a.str() + (b.IsString() ? b.str() : std::string()));
      if (b.IsString() && a.IsEmpty()) return b;
      [[fallthrough]];
    case Op::kSub:
    case Op::kMul: return Arithmetic(op, a, b);
    case Op::kDiv: {
      double x = ToDouble(a), y = ToDouble(b);
      // 0 / 0 raises Overflow, and another number / 0 raises Division by zero. The result is
      // Double unless both operands are Single.
      if (y == 0) ThrowError(x == 0 ? kErrOverflow : kErrDivisionByZero);
      double r = x / y;
      if (!std::isfinite(r)) ThrowError(kErrOverflow);
      if (a.type() == Type::kSingle && b.type() == Type::kSingle) return Value::Single(r);
      return Value::Double(r);
    }
    case Op::kIntDiv:
    case Op::kMod: {
      int64_t x = IntegerOperand(a), y = IntegerOperand(b);
      if (y == 0) ThrowError(kErrDivisionByZero);
      int64_t r = op == Op::kIntDiv ? x / y : x % y;
      if (SmallInteger(a) && SmallInteger(b)) {
        if (a.type() == Type::kByte && b.type() == Type::kByte) return Value::Byte(static_cast<uint8_t>(r));
        return FitInteger(r, kRInteger);
      }
      return FitInteger(r, kRLong);
    }
    case Op::kPow: {
      double x = ToDouble(a), y = ToDouble(b);
      // 0 ^ a negative raises Invalid call, and so does a NaN result such as (-8) ^ 0.5. An
      // infinite result raises Overflow, and every other result is Double.
      if (x == 0 && y < 0) ThrowError(kErrInvalidCall);
      double r = std::pow(x, y);
      if (std::isnan(r)) ThrowError(kErrInvalidCall);
      if (!std::isfinite(r)) ThrowError(kErrOverflow);
      return Value::Double(r);
    }
    case Op::kEq:
    case Op::kNe:
    case Op::kLt:
    case Op::kLe:
    case Op::kGt:
    case Op::kGe: {
      // Comparisons always use binary, case-sensitive text comparison.
      int c = CompareValues(a, b, false, left_literal, right_literal);
      bool r;
      switch (op) {
        case Op::kEq: r = c == 0; break;
        case Op::kNe: r = c != 0; break;
        case Op::kLt: r = c < 0; break;
        case Op::kLe: r = c <= 0; break;
        case Op::kGt: r = c > 0; break;
        default: r = c >= 0; break;
      }
      return Value::Boolean(r);
    }
    default: ThrowError(kErrTypeMismatch);
  }
}

// Null stays Null. Not flips a Boolean, turns Empty into Integer -1, and complements the bits of
// other kinds. Negation works in int64 for small kinds, and Long -2147483648 negates to Double
// 2147483648 because the Long range cannot hold the result.
Value ApplyUnary(Op op, const Value& a) {
  if (a.IsNull()) return Value::Null();
  if (a.IsArray() || a.IsObject()) ThrowError(kErrTypeMismatch);
  if (op == Op::kNot) {
    switch (a.type()) {
      case Type::kBoolean: return Value::Boolean(a.int32() == 0);
      case Type::kByte: return Value::Byte(static_cast<uint8_t>(~a.int32()));
      case Type::kEmpty: return Value::Integer(-1);
      case Type::kInteger: return Value::Integer(~a.int32());
      default: {
        int32_t n = ToLong(a);
        return Value::Long(~n);
      }
    }
  }
  switch (a.type()) {
    case Type::kEmpty: return Value::Integer(0);
    case Type::kBoolean:
    case Type::kByte:
    case Type::kInteger: return Value::Number(-static_cast<int64_t>(a.int32()));
    case Type::kLong:
      if (a.int32() == INT32_MIN) return Value::Double(2147483648.0);
      return Value::Long(-a.int32());
    case Type::kSingle: return Value::Single(-a.dbl());
    case Type::kDouble: return Value::Double(-a.dbl());
    case Type::kDate: return Value::Date(-a.dbl());
    case Type::kCurrency: return Value::Currency(-a.currency());
    case Type::kString: return Value::Double(-ToDouble(a));
    default: ThrowError(kErrTypeMismatch);
  }
}

}  // namespace vnt::script
