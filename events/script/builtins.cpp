// Built-in functions of the language: strings, conversions, tests, arrays, dates, maths,
// Eval/Execute, message boxes and object creation.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "events/script/date_time.h"
#include "events/script/interpreter.h"
#include "events/script/operators.h"

namespace vnt::script {
namespace {

using Args = std::span<Value>;

// Throws kErrInvalidCall; [[noreturn]] lets callers such as ParseInterval fall off their end.
[[noreturn]] void Invalid() { ThrowError(kErrInvalidCall); }

// The argument as a plain value: ByRef followed, an object replaced by its default value.
Value Plain(Runtime& rt, const Value& v) {
  // ByRef chains are followed first; only objects are replaced, and Null, Empty and arrays pass
  // through as they are.
  const Value& d = v.Deref();
  if (d.IsObject()) return rt.DefaultValue(d);
  return d;
}

// An argument given as Empty counts as omitted, so callers fall back to their defaults for it.
bool Has(Args a, size_t i) { return a.size() > i && !a[i].Deref().IsEmpty(); }
std::string Str(Runtime& rt, const Value& v) { return ToStr(Plain(rt, v)); }
int32_t Long(Runtime& rt, const Value& v) { return ToLong(Plain(rt, v)); }
double Dbl(Runtime& rt, const Value& v) { return ToDouble(Plain(rt, v)); }

// Mode 0 compares bytes exactly, 1 and 2 without regard to case; any other value is an invalid
// call, and an omitted mode means exact.
bool TextCompareArg(Runtime& rt, Args a, size_t i) {
  if (!Has(a, i)) return false;
  int32_t mode = Long(rt, a[i]);
  if (mode < 0 || mode > 2) Invalid();
  return mode != 0;
}

Value MakeArray(std::vector<Value> items) {
  // More than 2^26 items raises out of memory.
  if (items.size() > (size_t{1} << 26)) ThrowError(kErrOutOfMemory);
  // Made empty and then given the items: NewArray of the full size would first fill (and
  // fault in) an array of Empty values only to drop it.
  ArrayData* arr = NewArray({-1});
  // An empty item list leaves the upper bound at -1; three items give upper bound 2.
  arr->upper[0] = static_cast<int32_t>(items.size()) - 1;
  arr->items = std::move(items);
  return Value::FromArray(arr);
}

// Finds `needle` in `hay` from `from` (0-based), case-insensitively when asked.
size_t FindText(const std::string& hay, const std::string& needle, size_t from, bool text) {
  // Case folding uses tolower byte by byte, so only single-byte letters match across case. An
  // empty needle is found at `from` when that lies within the text.
  if (!text) return hay.find(needle, from);
  if (needle.empty()) return from <= hay.size() ? from : std::string::npos;
  // `from` is clamped to the text's length so the start iterator stays in range.
  auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(std::min(from, hay.size())),
                        hay.end(), needle.begin(), needle.end(), [](char x, char y) {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                        });
  return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

size_t RFindText(const std::string& hay, const std::string& needle, size_t before, bool text) {
  // Last occurrence that ends at or before `before` characters.
  if (needle.size() > before) return std::string::npos;
  // Candidate starts run from before - needle.size() down to 0: in "abcabc" with "bc" and before
  // 6, p starts at 4 and matches there (InStrRev then reports 5). Callers keep before at or below
  // hay.size().
  for (size_t p = before - needle.size() + 1; p-- > 0;) {
    bool match = true;
    for (size_t k = 0; k < needle.size(); ++k) {
      char x = hay[p + k], y = needle[k];
      if (text ? std::tolower(static_cast<unsigned char>(x)) !=
                     std::tolower(static_cast<unsigned char>(y))
               : x != y) {
        match = false;
        break;
      }
    }
    if (match) return p;
  }
  return std::string::npos;
}

std::string EncodeChar(int32_t code) {
  // Codes below 256 become a single raw byte; larger codes are written as two-byte UTF-8 below
  // 0x800, else three-byte: 0x20AC gives E2 82 AC.
  if (code < 256) return std::string(1, static_cast<char>(code));
  std::string out;
  uint32_t c = static_cast<uint32_t>(code);
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// ---- strings
Value FnLen(Runtime& rt, Args a) {
  // The length is counted in bytes of the string form, so a character written as several bytes
  // counts several times. Null gives Null.
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  return Value::Long(static_cast<int32_t>(ToStr(v).size()));
}
Value FnLeft(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  int32_t n = Long(rt, a[1]);
  // Arguments are checked before the Null test, so Left(Null, -1) still raises invalid call.
  if (n < 0) Invalid();
  if (v.IsNull()) return Value::Null();
  std::string s = ToStr(v);
  return Value::String(s.substr(0, static_cast<size_t>(n)));
}
Value FnRight(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  int32_t n = Long(rt, a[1]);
  if (n < 0) Invalid();
  if (v.IsNull()) return Value::Null();
  std::string s = ToStr(v);
  // The count is clamped to the length: Right("abc", 5) gives "abc".
  size_t k = std::min(s.size(), static_cast<size_t>(n));
  return Value::String(s.substr(s.size() - k));
}
Value FnMid(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  int32_t start = Long(rt, a[1]);
  // Start is 1-based; without a length the rest of the string is taken, and a start past the end
  // gives "". Mid("hello", 2, 3) takes substr(1, 3), "ell".
  if (start < 1) Invalid();
  int32_t len = -1;
  if (a.size() > 2) {
    len = Long(rt, a[2]);
    if (len < 0) Invalid();
  }
  if (v.IsNull()) return Value::Null();
  std::string s = ToStr(v);
  if (static_cast<size_t>(start) > s.size()) return Value::String("");
  return Value::String(s.substr(static_cast<size_t>(start - 1),
                                len < 0 ? std::string::npos : static_cast<size_t>(len)));
}
Value FnInStr(Runtime& rt, Args a) {
  size_t i = 0;
  int32_t start = 1;
  // With three or more arguments the first is the start: InStr(3, "abcabc", "c") searches from
  // index 2, finds it there and returns 3.
  if (a.size() >= 3) {
    Value s = Plain(rt, a[0]);
    if (s.IsNull()) Invalid();
    start = ToLong(s);
    if (start < 1) Invalid();
    i = 1;
  }
  if (a.size() - i < 2) ThrowError(kErrWrongArgCount, "InStr");
  Value hay = Plain(rt, a[i]), needle = Plain(rt, a[i + 1]);
  // The compare mode is read only when all four arguments are given.
  bool text = a.size() == 4 && TextCompareArg(rt, a, 3);
  if (hay.IsNull() || needle.IsNull()) return Value::Null();
  std::string h = ToStr(hay), n = ToStr(needle);
  // A start past the end gives 0, even for an empty needle.
  if (static_cast<size_t>(start) > h.size()) return Value::Long(0);
  size_t p = FindText(h, n, static_cast<size_t>(start - 1), text);
  return Value::Long(p == std::string::npos ? 0 : static_cast<int32_t>(p + 1));
}
Value FnInStrRev(Runtime& rt, Args a) {
  Value hay = Plain(rt, a[0]), needle = Plain(rt, a[1]);
  int32_t start = Has(a, 2) ? Long(rt, a[2]) : -1;
  // -1 (the default) means the whole text; 0 and values below -1 are invalid.
  if (start == 0 || start < -1) Invalid();
  bool text = TextCompareArg(rt, a, 3);
  if (hay.IsNull() || needle.IsNull()) return Value::Null();
  std::string h = ToStr(hay), n = ToStr(needle);
  size_t before = start == -1 ? h.size() : static_cast<size_t>(start);
  if (before > h.size()) return Value::Long(0);
  // An empty needle returns the start position itself: InStrRev("abc", "", 2) gives 2.
  if (n.empty()) return Value::Long(static_cast<int32_t>(before));
  size_t p = RFindText(h, n, before, text);
  return Value::Long(p == std::string::npos ? 0 : static_cast<int32_t>(p + 1));
}
std::string ReplaceText(const std::string& s, const std::string& find, const std::string& with,
                        int32_t count, bool text) {
  // An empty search text returns the input unchanged. The search resumes after each replacement,
  // so replaced text is never rescanned: "aaa" with "a" to "b", count 2, gives "bba".
  if (find.empty()) return s;
  std::string out;
  size_t pos = 0;
  int32_t done = 0;
  while (count < 0 || done < count) {
    size_t p = FindText(s, find, pos, text);
    if (p == std::string::npos) break;
    out.append(s, pos, p - pos);
    out += with;
    pos = p + find.size();
    ++done;
  }
  out.append(s, pos, std::string::npos);
  return out;
}
Value FnReplace(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  Value f = Plain(rt, a[1]), w = Plain(rt, a[2]);
  int32_t start = Has(a, 3) ? Long(rt, a[3]) : 1;
  int32_t count = Has(a, 4) ? Long(rt, a[4]) : -1;
  bool text = TextCompareArg(rt, a, 5);
  if (start < 1 || count < -1) Invalid();
  if (v.IsNull() || f.IsNull() || w.IsNull()) return Value::Null();
  std::string s = ToStr(v);
  if (static_cast<size_t>(start) > s.size()) return Value::String("");
  // The part before `start` is dropped from the result: Replace("abcabc", "b", "X", 3) works on
  // "cabc" and returns "caXc". A count of 0 returns that remainder unchanged.
  s = s.substr(static_cast<size_t>(start - 1));
  return Value::String(ReplaceText(s, ToStr(f), ToStr(w), count, text));
}
Value Trimmed(Runtime& rt, const Value& arg, bool left, bool right) {
  Value v = Plain(rt, arg);
  if (v.IsNull()) return Value::Null();
  std::string s = ToStr(v);
  size_t b = 0, e = s.size();
  // Only the space character is trimmed; tabs and other blanks stay.
  if (left) while (b < e && s[b] == ' ') ++b;
  if (right) while (e > b && s[e - 1] == ' ') --e;
  return Value::String(s.substr(b, e - b));
}
Value FnTrim(Runtime& rt, Args a) { return Trimmed(rt, a[0], true, true); }
Value FnLTrim(Runtime& rt, Args a) { return Trimmed(rt, a[0], true, false); }
Value FnRTrim(Runtime& rt, Args a) { return Trimmed(rt, a[0], false, true); }
Value FnUCase(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  return Value::String(ToUpper(ToStr(v)));
}
Value FnLCase(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  return Value::String(ToLower(ToStr(v)));
}
Value FnStrReverse(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  // Unlike most string functions here, Null raises invalid use of Null instead of returning Null.
  if (v.IsNull()) ThrowError(kErrInvalidNull);
  std::string s = ToStr(v);
  std::reverse(s.begin(), s.end());
  return Value::String(s);
}
Value FnString(Runtime& rt, Args a) {
  int32_t n = Long(rt, a[0]);
  if (n < 0) Invalid();
  Value c = Plain(rt, a[1]);
  if (c.IsNull()) return Value::Null();
  char ch;
  if (c.IsString()) {
    if (c.str().empty()) Invalid();
    ch = c.str()[0];
  } else {
    // A numeric character code keeps only its low byte: 321 gives 65.
    ch = static_cast<char>(ToLong(c) & 0xFF);
  }
  // Counts above 2^28 raise out of memory before the string is built.
  if (n > (1 << 28)) ThrowError(kErrOutOfMemory);
  return Value::String(std::string(static_cast<size_t>(n), ch));
}
Value FnSpace(Runtime& rt, Args a) {
  int32_t n = Long(rt, a[0]);
  if (n < 0) Invalid();
  if (n > (1 << 28)) ThrowError(kErrOutOfMemory);
  return Value::String(std::string(static_cast<size_t>(n), ' '));
}
Value FnSplit(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  // Null raises here, so Split never returns Null.
  if (v.IsNull()) ThrowError(kErrInvalidNull);
  std::string converted;
  if (!v.IsString()) converted = ToStr(v);
  const std::string& s = v.IsString() ? v.str() : converted;  // v keeps its text alive
  std::string delim = Has(a, 1) || (a.size() > 1 && a[1].Deref().IsString()) ? Str(rt, a[1]) : " ";
  // Without a delimiter a space is used. A count of -1 means no limit; with a count, the last
  // piece holds the rest: Split("a,b,c", ",", 2) gives "a" and "b,c".
  int32_t count = Has(a, 2) ? Long(rt, a[2]) : -1;
  bool text = TextCompareArg(rt, a, 3);
  if (count < -1) Invalid();
  std::vector<Value> parts;
  // Empty text or a count of 0 gives an empty array (upper bound -1); an empty delimiter gives the
  // whole text as one item.
  if (s.empty() || count == 0) return MakeArray({});
  if (delim.empty()) return MakeArray({Value::String(s)});
  if (count < 0 && delim.size() == 1 && !text) {
    // The common Split(text, ","): the pieces are counted first, so the array is made once.
    const char d = delim[0];
    // Reserving separator count + 1 lets the loop below push every piece without regrowing:
    // "a,b,,c" has three commas and gives four pieces, one of them empty.
    parts.reserve(static_cast<size_t>(std::count(s.begin(), s.end(), d)) + 1);
    const char* p = s.data();
    const char* end = p + s.size();
    while (const void* hit = std::memchr(p, d, static_cast<size_t>(end - p))) {
      const char* at = static_cast<const char*>(hit);
      parts.push_back(Value::String(std::string_view(p, static_cast<size_t>(at - p))));
      p = at + 1;
    }
    parts.push_back(Value::String(std::string_view(p, static_cast<size_t>(end - p))));
    return MakeArray(std::move(parts));
  }
  size_t pos = 0;
  while (count < 0 || static_cast<int32_t>(parts.size()) < count - 1) {
    size_t p = FindText(s, delim, pos, text);
    if (p == std::string::npos) break;
    parts.push_back(Value::String(s.substr(pos, p - pos)));
    pos = p + delim.size();
  }
  parts.push_back(Value::String(s.substr(pos)));
  return MakeArray(std::move(parts));
}
Value FnJoin(Runtime& rt, Args a) {
  Value v = a[0].Deref();
  // Only one-dimensional arrays are accepted; anything else is a type mismatch.
  if (!v.IsArray() || v.arr()->upper.size() != 1) ThrowError(kErrTypeMismatch);
  std::string delim = a.size() > 1 ? Str(rt, a[1]) : " ";
  std::string out;
  bool first = true;
  for (const Value& item : v.arr()->items) {
    if (!first) out += delim;
    first = false;
    out += ToConcatText(Plain(rt, item));
  }
  return Value::String(std::move(out));
}
Value FnFilter(Runtime& rt, Args a) {
  Value v = a[0].Deref();
  if (!v.IsArray() || v.arr()->upper.size() != 1) ThrowError(kErrTypeMismatch);
  std::string what = Str(rt, a[1]);
  bool include = a.size() > 2 ? ToBool(Plain(rt, a[2])) : true;
  bool text = TextCompareArg(rt, a, 3);
  std::vector<Value> out;
  for (const Value& item : v.arr()->items) {
    // Items are compared and kept in their string form, so kept numbers come back as strings. With
    // the include flag false, items without the text are kept.
    std::string s = ToConcatText(Plain(rt, item));
    bool found = FindText(s, what, 0, text) != std::string::npos;
    if (found == include) out.push_back(Value::String(s));
  }
  return MakeArray(std::move(out));
}
Value FnChr(Runtime& rt, Args a) {
  int32_t n = Long(rt, a[0]);
  // One byte, 0 to 255; ChrB uses the same function.
  if (n < 0 || n > 255) Invalid();
  return Value::String(std::string(1, static_cast<char>(n)));
}
Value FnChrW(Runtime& rt, Args a) {
  int32_t n = Long(rt, a[0]);
  if (n < -32768 || n > 65535) Invalid();
  // Negative codes wrap by 65536: ChrW(-1) becomes 65535 and is written as EF BF BF.
  if (n < 0) n += 65536;
  return Value::String(EncodeChar(n));
}
Value FnAsc(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) ThrowError(kErrInvalidNull);
  std::string s = ToStr(v);
  if (s.empty()) Invalid();
  // The first byte's value, 0 to 255; AscB uses the same function.
  return Value::Integer(static_cast<unsigned char>(s[0]));
}
Value FnAscW(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) ThrowError(kErrInvalidNull);
  std::string s = ToStr(v);
  if (s.empty()) Invalid();
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  int32_t c = b(0);
  // Two- and three-byte UTF-8 leads are decoded; any other first byte gives its own value. "€" (E2
  // 82 AC) gives 8364.
  if ((c & 0xE0) == 0xC0 && s.size() >= 2 && (b(1) & 0xC0) == 0x80) {
    c = ((c & 0x1F) << 6) | (b(1) & 0x3F);
  } else if ((c & 0xF0) == 0xE0 && s.size() >= 3 && (b(1) & 0xC0) == 0x80 &&
             (b(2) & 0xC0) == 0x80) {
    c = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  // Values above 32767 wrap negative, the inverse of ChrW: U+FFFF gives -1.
  return Value::Number(c > 32767 ? c - 65536 : c);
}
Value FnStrComp(Runtime& rt, Args a) {
  Value x = Plain(rt, a[0]), y = Plain(rt, a[1]);
  bool text = TextCompareArg(rt, a, 2);
  if (x.IsNull() || y.IsNull()) return Value::Null();
  return Value::Integer(CompareText(ToStr(x), ToStr(y), text));
}

// ---- conversions and tests
Value FnCStr(Runtime& rt, Args a) { return Value::String(Str(rt, a[0])); }
Value FnCInt(Runtime& rt, Args a) { return Value::Integer(ToInteger(Plain(rt, a[0]))); }
Value FnCLng(Runtime& rt, Args a) { return Value::Long(ToLong(Plain(rt, a[0]))); }
Value FnCDbl(Runtime& rt, Args a) { return Value::Double(Dbl(rt, a[0])); }
Value FnCSng(Runtime& rt, Args a) {
  double d = Dbl(rt, a[0]);
  // Magnitudes beyond the largest finite float raise overflow instead of becoming infinite.
  if (std::fabs(d) > 3.402823466e38) ThrowError(kErrOverflow);
  return Value::Single(d);
}
Value FnCBool(Runtime& rt, Args a) { return Value::Boolean(ToBool(Plain(rt, a[0]))); }
Value FnCByte(Runtime& rt, Args a) { return Value::Byte(ToByte(Plain(rt, a[0]))); }
Value FnCDate(Runtime& rt, Args a) { return Value::Date(ToDate(Plain(rt, a[0]))); }
Value FnCCur(Runtime& rt, Args a) { return Value::Currency(ToCurrency(Plain(rt, a[0]))); }
Value FnIsArray(Runtime&, Args a) { return Value::Boolean(a[0].Deref().IsArray()); }
Value FnIsEmpty(Runtime&, Args a) { return Value::Boolean(a[0].Deref().IsEmpty()); }
Value FnIsNull(Runtime&, Args a) { return Value::Boolean(a[0].Deref().IsNull()); }
Value FnIsObject(Runtime&, Args a) { return Value::Boolean(a[0].Deref().IsObject()); }
Value FnIsNumeric(Runtime& rt, Args a) {
  const Value& d = a[0].Deref();
  // An object is tested by its default value; failing to get one yields False instead of an error.
  if (d.IsObject() && d.obj()) {
    try {
      Value v = rt.DefaultValue(d);
      Value arg[1] = {v};
      return FnIsNumeric(rt, arg);
    } catch (ScriptException&) {
      return Value::Boolean(false);
    }
  }
  switch (d.type()) {
    case Type::kEmpty:
    case Type::kBoolean:
    case Type::kByte:
    case Type::kInteger:
    case Type::kLong:
    case Type::kSingle:
    case Type::kDouble:
    // Empty counts as numeric; a Date does not.
    case Type::kCurrency: return Value::Boolean(true);
    case Type::kString: {
      double x;
      // A string is numeric when ParseNumber accepts it.
      return Value::Boolean(ParseNumber(d.str(), &x));
    }
    default: return Value::Boolean(false);
  }
}
Value FnIsDate(Runtime&, Args a) {
  const Value& d = a[0].Deref();
  // True for Date values and for strings ParseDate accepts; numbers give False.
  if (d.type() == Type::kDate) return Value::Boolean(true);
  if (d.IsString()) {
    double x;
    return Value::Boolean(ParseDate(d.str(), &x));
  }
  return Value::Boolean(false);
}
Value FnTypeName(Runtime&, Args a) { return Value::String(TypeNameOf(a[0].Deref())); }
Value FnVarType(Runtime&, Args a) { return Value::Integer(VarTypeOf(a[0].Deref())); }

// ---- arrays
Value FnArray(Runtime&, Args a) {
  std::vector<Value> items;
  items.reserve(a.size());
  // Arguments are dereferenced so ByRef arguments store their values; no arguments give an empty
  // array with upper bound -1.
  for (Value& v : a) items.push_back(v.Deref());
  return MakeArray(std::move(items));
}
Value Bound(Runtime& rt, Args a, bool upper) {
  const Value& v = a[0].Deref();
  if (!v.IsArray()) ThrowError(kErrTypeMismatch);
  int32_t dim = a.size() > 1 ? Long(rt, a[1]) : 1;
  const auto& bounds = v.arr()->upper;
  // The dimension is 1-based and defaults to 1; outside the array's dimensions it is a subscript
  // error.
  if (dim < 1 || dim > static_cast<int32_t>(bounds.size())) ThrowError(kErrSubscript);
  // Arrays here always start at 0, so LBound is 0 for any valid dimension.
  if (!upper) return Value::Long(0);
  return Value::Long(bounds[static_cast<size_t>(dim - 1)]);
}
Value FnUBound(Runtime& rt, Args a) { return Bound(rt, a, true); }
Value FnLBound(Runtime& rt, Args a) { return Bound(rt, a, false); }

// ---- dates
double DateArg(Runtime& rt, const Value& v) { return ToDate(Plain(rt, v)); }
Value FnNow(Runtime&, Args) { return Value::Date(NowDate()); }
// Date keeps the whole day; Time below keeps only the fraction.
Value FnDate(Runtime&, Args) { return Value::Date(std::floor(NowDate())); }
Value FnTime(Runtime&, Args) {
  double now = NowDate();
  return Value::Date(now - std::floor(now));
}
Value FnTimer(Runtime&, Args) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  double frac = std::chrono::duration<double>(now.time_since_epoch()).count();
  frac -= std::floor(frac);
  // Seconds since local midnight from the broken-down time plus the clock's sub-second fraction:
  // 01:02:03.5 gives 3723.5.
  return Value::Single(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac);
}
// The member pointer picks which field of SplitDate's result Year, Month, Day, Hour, Minute and
// Second return.
template <int DateParts::*Field>
Value DateField(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  return Value::Integer(SplitDate(ToDate(v)).*Field);
}
int FirstDay(Runtime& rt, Args a, size_t i) {
  int d = Has(a, i) ? Long(rt, a[i]) : 1;
  // An omitted first day or 0 means Sunday (1); only 1 to 7 are valid.
  if (d == 0) d = 1;
  if (d < 1 || d > 7) Invalid();
  return d;
}
int WeekdayOf(double date, int first_day) {
  int wd = SplitDate(date).weekday;  // 1 = Sunday
  // Renumbers so first_day is 1: a Monday (2) with first_day 2 gives 1, and a Sunday with
  // first_day 2 gives 7.
  return (wd - first_day + 7) % 7 + 1;
}
Value FnWeekday(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  return Value::Integer(WeekdayOf(ToDate(v), FirstDay(rt, a, 1)));
}
Value FnWeekdayName(Runtime& rt, Args a) {
  int n = Long(rt, a[0]);
  bool abbr = Has(a, 1) && ToBool(Plain(rt, a[1]));
  int first = FirstDay(rt, a, 2);
  if (n < 1 || n > 7) Invalid();
  // n counts from `first` and is mapped back to Sunday-based numbering: n 1 with first 2 gives 2,
  // Monday.
  return Value::String(WeekdayName((n - 1 + first - 1) % 7 + 1, abbr));
}
Value FnMonthName(Runtime& rt, Args a) {
  int n = Long(rt, a[0]);
  if (n < 1 || n > 12) Invalid();
  return Value::String(MonthName(n, Has(a, 1) && ToBool(Plain(rt, a[1]))));
}
Value FnDateSerial(Runtime& rt, Args a) {
  int y = Long(rt, a[0]), m = Long(rt, a[1]), d = Long(rt, a[2]);
  // Two-digit years are widened: 0 to 29 into the 2000s, 30 to 99 into the 1900s, so 5 gives 2005
  // and 45 gives 1945.
  if (y >= 0 && y < 30) y += 2000;
  else if (y >= 30 && y < 100) y += 1900;
  double r = DaysFromCivil(y, m, d);
  if (r < -657434.0 || r > 2958465.0) Invalid();
  return Value::Date(r);
}
Value FnTimeSerial(Runtime& rt, Args a) {
  // The parts are summed as seconds and taken as a fraction of a day: 12, 30, 0 gives 45000 /
  // 86400.
  double t = (Long(rt, a[0]) * 3600.0 + Long(rt, a[1]) * 60.0 + Long(rt, a[2])) / 86400.0;
  return Value::Date(JoinDate(0, t));
}
Value FnDateValue(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  // Truncation toward zero keeps the day of negative dates, whose time part is stored positive.
  return Value::Date(std::trunc(ToDate(v)));
}
Value FnTimeValue(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  // The time is the fraction of the absolute value, so negative dates give a positive time.
  double d = std::fabs(ToDate(v));
  return Value::Date(d - std::floor(d));
}

// Interval of DateAdd, DateDiff and DatePart.
enum Interval { kYear, kQuarter, kMonth, kDayOfYear, kDay, kWeekday, kWeek, kHour, kMinute, kSecond };
Interval ParseInterval(Runtime& rt, const Value& v) {
  std::string s = ToLower(Str(rt, v));
  // Matched after lowercasing; an unknown interval is an invalid call.
  if (s == "yyyy") return kYear;
  if (s == "q") return kQuarter;
  if (s == "m") return kMonth;
  if (s == "y") return kDayOfYear;
  if (s == "d") return kDay;
  if (s == "w") return kWeekday;
  if (s == "ww") return kWeek;
  if (s == "h") return kHour;
  if (s == "n") return kMinute;
  if (s == "s") return kSecond;
  Invalid();
}
double AddMonths(double date, int64_t months) {
  DateParts p = SplitDate(date);
  // Months are counted from year 0, then split back: month 1 of a year plus 13 months lands in
  // month 2 of the next year.
  int64_t total = p.year * 12LL + (p.month - 1) + months;
  int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
  int d = p.day;
  double first = DaysFromCivil(y, m, 1);
  int days_in_month = static_cast<int>(DaysFromCivil(y, m + 1, 1) - first);
  // The day is clamped to the target month's length, taken as the gap between its first day and
  // the next month's: January 31 plus one month gives the last day of February.
  d = std::min(d, days_in_month);
  double time = std::fabs(date - std::trunc(date));
  return JoinDate(first + d - 1, time);
}
double Absolute(double d) {  // the date as a point on one time line
  double whole = std::trunc(d);
  // A negative date stores its time as a positive fraction, so -1.25 (day -1 at 06:00) becomes
  // -0.75 on a single line.
  double frac = std::fabs(d - whole);
  return whole + frac;
}
Value FnDateAdd(Runtime& rt, Args a) {
  Interval iv = ParseInterval(rt, a[0]);
  double n = Dbl(rt, a[1]);
  double d = DateArg(rt, a[2]);
  double r;
  auto add_seconds = [&](double secs) {
    // Moves along the single time line, rounds to whole seconds and splits back into day and time
    // with JoinDate.
    double moved = std::round((Absolute(d) + secs / 86400.0) * 86400.0) / 86400.0;
    double day = std::floor(moved);
    return JoinDate(day, moved - day);
  };
  switch (iv) {
    // n is truncated toward zero for every interval: adding 1.9 days adds one.
    case kYear: r = AddMonths(d, static_cast<int64_t>(std::trunc(n)) * 12); break;
    case kQuarter: r = AddMonths(d, static_cast<int64_t>(std::trunc(n)) * 3); break;
    case kMonth: r = AddMonths(d, static_cast<int64_t>(std::trunc(n))); break;
    case kDayOfYear:
    case kDay:
    // "y" and "w" add days, exactly as "d" does.
    case kWeekday: r = add_seconds(std::trunc(n) * 86400.0); break;
    case kWeek: r = add_seconds(std::trunc(n) * 7 * 86400.0); break;
    case kHour: r = add_seconds(std::trunc(n) * 3600.0); break;
    case kMinute: r = add_seconds(std::trunc(n) * 60.0); break;
    default: r = add_seconds(std::trunc(n)); break;
  }
  if (r < -657434.0 || r > 2958465.99999) Invalid();
  return Value::Date(r);
}
Value FnDateDiff(Runtime& rt, Args a) {
  Interval iv = ParseInterval(rt, a[0]);
  Value v1 = Plain(rt, a[1]), v2 = Plain(rt, a[2]);
  if (v1.IsNull() || v2.IsNull()) return Value::Null();
  double d1 = ToDate(v1), d2 = ToDate(v2);
  int first = FirstDay(rt, a, 3);
  DateParts p1 = SplitDate(d1), p2 = SplitDate(d2);
  double x1 = Absolute(d1), x2 = Absolute(d2);
  int64_t r = 0;
  switch (iv) {
    // Year, quarter and month count calendar boundaries crossed, not elapsed time: December 31 to
    // January 1 is one year.
    case kYear: r = p2.year - p1.year; break;
    case kQuarter: r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3); break;
    case kMonth: r = (p2.year * 12LL + p2.month) - (p1.year * 12LL + p1.month); break;
    case kDayOfYear:
    case kDay: r = static_cast<int64_t>(std::floor(x2) - std::floor(x1)); break;
    // "w" counts whole seven-day spans between the days.
    case kWeekday: r = static_cast<int64_t>(std::floor(x2) - std::floor(x1)) / 7; break;
    case kWeek: {
      // Number of first-days-of-week between the two dates.
      double s1 = std::floor(x1) - (WeekdayOf(d1, first) - 1);
      double s2 = std::floor(x2) - (WeekdayOf(d2, first) - 1);
      r = static_cast<int64_t>((s2 - s1) / 7);
      break;
    }
    // The small offsets keep an exact hour or minute from landing just below its boundary after
    // the multiplication.
    case kHour: r = static_cast<int64_t>(std::floor(x2 * 24 + 1e-9) - std::floor(x1 * 24 + 1e-9)); break;
    case kMinute:
      r = static_cast<int64_t>(std::floor(x2 * 1440 + 1e-7) - std::floor(x1 * 1440 + 1e-7));
      break;
    default:
      r = static_cast<int64_t>(std::llround(x2 * 86400) - std::llround(x1 * 86400));
      break;
  }
  return Value::Number(r);
}
Value FnDatePart(Runtime& rt, Args a) {
  Interval iv = ParseInterval(rt, a[0]);
  Value v = Plain(rt, a[1]);
  if (v.IsNull()) return Value::Null();
  double d = ToDate(v);
  int first = FirstDay(rt, a, 2);
  DateParts p = SplitDate(d);
  // Day of year from the single time line minus January 1: January 5 gives 5.
  int doy = static_cast<int>(std::floor(Absolute(d)) - DaysFromCivil(p.year, 1, 1)) + 1;
  switch (iv) {
    case kYear: return Value::Integer(p.year);
    case kQuarter: return Value::Integer((p.month - 1) / 3 + 1);
    case kMonth: return Value::Integer(p.month);
    case kDayOfYear: return Value::Integer(doy);
    case kDay: return Value::Integer(p.day);
    case kWeekday: return Value::Integer(WeekdayOf(d, first));
    case kWeek: {
      double jan1 = DaysFromCivil(p.year, 1, 1);
      int offset = WeekdayOf(jan1, first) - 1;
      // The weekday position of January 1 shifts the count: with January 1 on a Wednesday and
      // weeks starting Sunday, offset is 3 and January 5 is in week (4 + 3) / 7 + 1 = 2.
      return Value::Integer((doy - 1 + offset) / 7 + 1);
    }
    case kHour: return Value::Integer(p.hour);
    case kMinute: return Value::Integer(p.minute);
    default: return Value::Integer(p.second);
  }
}
Value FnFormatDateTime(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) ThrowError(kErrInvalidNull);
  double d = ToDate(v);
  // Format 0 is the general form, 1 a long date built here, 2 and 3 the date and time parts, 4
  // hours and minutes; any other value is invalid. Null raises.
  int format = Has(a, 1) ? Long(rt, a[1]) : 0;
  DateParts p = SplitDate(d);
  char buf[96];
  switch (format) {
    case 0: return Value::String(FormatDate(d));
    case 1:
      std::snprintf(buf, sizeof buf, "%s, %s %d, %d", WeekdayName(p.weekday, false).c_str(),
                    MonthName(p.month, false).c_str(), p.day, p.year);
      return Value::String(buf);
    case 2: return Value::String(FormatDatePart(d));
    case 3: return Value::String(FormatTimePart(d));
    case 4:
      std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute);
      return Value::String(buf);
    default: Invalid();
  }
}

// ---- number formatting
std::string GroupDigits(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    // A comma goes after each group of three counted from the right: "1234567" gives "1,234,567".
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}
std::string FormatFixed(double x, int digits, int leading, int parens, int group) {
  bool negative = x < 0;
  char buf[512];
  double scale = std::pow(10.0, digits);
  // The magnitude is rounded, so a negative value that rounds to zero loses its sign. 512 bytes
  // hold the largest double's 309 whole digits plus 99 decimals.
  double rounded = std::round(std::fabs(x) * scale) / scale;  // half away from zero
  if (rounded == 0) negative = false;
  std::snprintf(buf, sizeof buf, "%.*f", digits, rounded);
  std::string s = buf;
  std::string whole = s, frac;
  if (size_t dot = s.find('.'); dot != std::string::npos) {
    whole = s.substr(0, dot);
    frac = s.substr(dot);
  }
  if (group != 0) whole = GroupDigits(whole);
  // A leading-digit flag of 0 drops the zero before a fraction: 0.5 with two digits gives ".50".
  if (whole == "0" && leading == 0 && !frac.empty()) whole.clear();
  std::string body = whole + frac;
  // Only a parens flag of -1 wraps the value: -1234.567 with two digits, grouping and no parens
  // gives "-1,234.57".
  if (negative) return parens == -1 ? "(" + body + ")" : "-" + body;
  return body;
}
// An omitted flag takes the default passed in; -1 means on for the leading-digit, parentheses and
// grouping flags.
int TriState(Runtime& rt, Args a, size_t i, int dflt) { return Has(a, i) ? Long(rt, a[i]) : dflt; }
Value FnFormatNumber(Runtime& rt, Args a) {
  double x = Dbl(rt, a[0]);
  int digits = Has(a, 1) ? Long(rt, a[1]) : 2;
  // -1 digits means the default of 2; only 0 to 99 are valid.
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 99) Invalid();
  return Value::String(FormatFixed(x, digits, TriState(rt, a, 2, -1), TriState(rt, a, 3, 0),
                                   TriState(rt, a, 4, -1)));
}
Value FnFormatCurrency(Runtime& rt, Args a) {
  double x = Dbl(rt, a[0]);
  int digits = Has(a, 1) ? Long(rt, a[1]) : 2;
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 99) Invalid();
  std::string s = FormatFixed(std::fabs(x), digits, TriState(rt, a, 2, -1), 0, TriState(rt, a, 4, -1));
  // The sign is added only when a non-zero digit shows: -0.001 with two digits gives "$0.00".
  // Negatives use parentheses unless the flag is given as 0.
  if (x < 0 && s.find_first_not_of("0.,") != std::string::npos) {
    return Value::String(TriState(rt, a, 3, -1) == 0 ? "-$" + s : "($" + s + ")");
  }
  return Value::String("$" + s);
}
Value FnFormatPercent(Runtime& rt, Args a) {
  // Scaled by 100 before rounding, so 0.1234 with two digits gives "12.34%".
  double x = Dbl(rt, a[0]) * 100;
  int digits = Has(a, 1) ? Long(rt, a[1]) : 2;
  if (digits == -1) digits = 2;
  if (digits < 0 || digits > 99) Invalid();
  return Value::String(FormatFixed(x, digits, TriState(rt, a, 2, -1), TriState(rt, a, 3, 0),
                                   TriState(rt, a, 4, -1)) + "%");
}

// ---- maths
Value SameKind(const Value& v, double r) {
  switch (v.type()) {
    case Type::kSingle: return Value::Single(r);
    // The currency form holds the value times 10000, truncated.
    case Type::kCurrency: return Value::Currency(static_cast<int64_t>(r * 10000));
    case Type::kDate: return Value::Date(r);
    default: return Value::Double(r);
  }
}
Value FnAbs(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  if (v.IsEmpty()) return Value::Integer(0);
  if (v.IsIntegral() && v.type() != Type::kBoolean) {
    // Byte comes back as it is; Integer stays Integer unless its magnitude is 32768 (Abs of
    // -32768), which goes through Number. Boolean gives Integer 0 or 1; strings give Double.
    int64_t n = std::llabs(static_cast<int64_t>(v.int32()));
    if (v.type() == Type::kByte) return v;
    if (v.type() == Type::kInteger && n <= 32767) return Value::Integer(static_cast<int32_t>(n));
    return Value::Number(n);
  }
  if (v.type() == Type::kBoolean) return Value::Integer(v.int32() ? 1 : 0);
  if (v.type() == Type::kCurrency) return Value::Currency(std::llabs(v.currency()));
  return SameKind(v.IsString() ? Value::Double(0) : v, std::fabs(ToDouble(v)));
}
Value Rounder(Runtime& rt, Args a, double (*f)(double)) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  if (v.IsEmpty()) return Value::Integer(0);
  // Integral values come back unchanged and Boolean as Integer; the others keep their kind through
  // SameKind. Int(-1.5) gives -2, Fix(-1.5) gives -1.
  if (v.IsIntegral()) return v.type() == Type::kBoolean ? Value::Integer(v.int32()) : v;
  if (v.IsString()) return Value::Double(f(ToDouble(v)));
  return SameKind(v, f(ToDouble(v)));
}
Value FnInt(Runtime& rt, Args a) { return Rounder(rt, a, [](double d) { return std::floor(d); }); }
Value FnFix(Runtime& rt, Args a) { return Rounder(rt, a, [](double d) { return std::trunc(d); }); }
Value FnRound(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  // Negative digit counts are invalid; an integral value is returned before any scaling.
  int digits = Has(a, 1) ? Long(rt, a[1]) : 0;
  if (digits < 0) Invalid();
  if (v.IsIntegral()) return v.type() == Type::kBoolean ? Value::Integer(v.int32()) : v;
  double d = ToDouble(v);
  double scale = std::pow(10.0, digits);
  double scaled = d * scale;
  // Correct the representation error of the scaled value before rounding half to even.
  double nearest = std::nearbyint(scaled);
  double r;
  if (std::fabs(std::fabs(scaled - std::trunc(scaled)) - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled))) {
    double lower = std::floor(scaled);
    // Within the tolerance a half rounds to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5
    // (lower -3, odd) gives -2. Round(0.125, 2) scales to 12.5 and gives 0.12.
    r = (std::fmod(lower, 2.0) == 0 ? lower : lower + 1) / scale;
  } else {
    r = nearest / scale;
  }
  // Empty is checked after the arithmetic and gives Integer 0.
  if (v.IsEmpty()) return Value::Integer(0);
  return SameKind(v.IsString() ? Value::Double(0) : v, r);
}
Value FnSgn(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  double d = ToDouble(v);
  return Value::Integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}
Value Checked(double r) {
  // NaN is an invalid call and an infinite result an overflow, so scripts never receive either.
  if (std::isnan(r)) Invalid();
  if (!std::isfinite(r)) ThrowError(kErrOverflow);
  return Value::Double(r);
}
Value FnSqr(Runtime& rt, Args a) {
  double d = Dbl(rt, a[0]);
  // Negative arguments are invalid, as are non-positive ones for Log below.
  if (d < 0) Invalid();
  return Value::Double(std::sqrt(d));
}
Value FnExp(Runtime& rt, Args a) { return Checked(std::exp(Dbl(rt, a[0]))); }
Value FnLog(Runtime& rt, Args a) {
  double d = Dbl(rt, a[0]);
  if (d <= 0) Invalid();
  return Value::Double(std::log(d));
}
Value FnSin(Runtime& rt, Args a) { return Checked(std::sin(Dbl(rt, a[0]))); }
Value FnCos(Runtime& rt, Args a) { return Checked(std::cos(Dbl(rt, a[0]))); }
Value FnTan(Runtime& rt, Args a) { return Checked(std::tan(Dbl(rt, a[0]))); }
Value FnAtn(Runtime& rt, Args a) { return Checked(std::atan(Dbl(rt, a[0]))); }
Value FnRnd(Runtime& rt, Args a) {
  // No argument gives the next number; 0 repeats the last one; a negative argument reseeds with
  // that number first, so the same negative value starts the same sequence.
  if (a.empty()) return Value::Single(rt.NextRandom());
  double d = Dbl(rt, a[0]);
  if (d == 0) return Value::Single(rt.last_random);
  if (d < 0) rt.Seed(d);
  return Value::Single(rt.NextRandom());
}
Value FnRandomize(Runtime& rt, Args a) {
  double seed;
  if (a.empty()) {
    seed = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  } else {
    seed = Dbl(rt, a[0]);
  }
  // The seed is the clock in seconds or the argument, stored as its magnitude plus 1.
  rt.Seed(std::fabs(seed) + 1);
  return Value();
}
Value FnHex(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  int32_t n = ToLong(v);
  char buf[16];
  bool small = v.type() == Type::kInteger || v.type() == Type::kByte || v.type() == Type::kBoolean ||
               v.IsEmpty();
  // Negative Integer, Byte, Boolean and Empty values are shown in 16 bits and others in 32: -1 as
  // Integer gives "FFFF", as Long "FFFFFFFF".
  uint32_t u = small && n < 0 ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
  std::snprintf(buf, sizeof buf, "%X", u);
  return Value::String(buf);
}
Value FnOct(Runtime& rt, Args a) {
  Value v = Plain(rt, a[0]);
  if (v.IsNull()) return Value::Null();
  int32_t n = ToLong(v);
  char buf[16];
  bool small = v.type() == Type::kInteger || v.type() == Type::kByte || v.type() == Type::kBoolean ||
               v.IsEmpty();
  // The same width rule as Hex; 11 octal digits for 32 bits fit the buffer.
  uint32_t u = small && n < 0 ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
  std::snprintf(buf, sizeof buf, "%o", u);
  return Value::String(buf);
}
Value FnRGB(Runtime& rt, Args a) {
  // Each part is clamped to 0 to 255, red in the low byte: RGB(255, 128, 0) gives 33023.
  auto part = [&](size_t i) { return std::clamp(Long(rt, a[i]), 0, 255); };
  return Value::Long(part(0) | (part(1) << 8) | (part(2) << 16));
}

// ---- code, UI, objects
Value FnEval(Runtime& rt, Args a) { return rt.Eval(Str(rt, a[0])); }
Value FnExecute(Runtime& rt, Args a) {
  // Execute and ExecuteGlobal differ only in the flag passed to the runtime.
  rt.Execute(Str(rt, a[0]), false);
  return Value();
}
Value FnExecuteGlobal(Runtime& rt, Args a) {
  rt.Execute(Str(rt, a[0]), true);
  return Value();
}

// A procedure reference from GetRef, called through its default member.
class ProcedureRef : public Object {
 public:
  // Holds a pointer to the procedure, which must stay valid for as long as the reference is used.
  explicit ProcedureRef(const Procedure* p) : proc_(p) {}
  std::string TypeName() const override { return "Object"; }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime& rt, int member, int, std::span<Value> args) override {
    if (member != kDefaultMember) ThrowError(kErrNoSuchMember);
    // Only the default member can be called; the procedure is called with no object.
    return rt.CallProcedure(*proc_, nullptr, args);
  }

 private:
  static const char kFamily;
  const Procedure* proc_;
};
const char ProcedureRef::kFamily = 0;

Value FnGetRef(Runtime& rt, Args a) {
  // The name is lowercased before lookup; an unknown procedure is an invalid call.
  const Procedure* p = rt.FindProcedure(ToLower(Str(rt, a[0])));
  if (!p) Invalid();
  return Value::FromObject(new ProcedureRef(p));
}
Value FnMsgBox(Runtime& rt, Args a) {
  std::string text = ToConcatText(Plain(rt, a[0]));
  int buttons = Has(a, 1) ? Long(rt, a[1]) : 0;
  std::string title = Has(a, 2) ? Str(rt, a[2]) : "VBScript";
  // Arguments are converted before the permission check, so conversion errors come first.
  if (!rt.allow_ui()) ThrowError(kErrPermissionDenied, "MsgBox");
  // Without a host UI the box is not shown and 1 is returned.
  if (!rt.host().ui) return Value::Integer(1);
  return Value::Integer(rt.WithUserTime([&] { return rt.host().ui->MessageBox(text, buttons, title); }));
}
Value FnInputBox(Runtime& rt, Args a) {
  std::string prompt = ToConcatText(Plain(rt, a[0]));
  std::string title = Has(a, 1) ? Str(rt, a[1]) : "VBScript";
  std::string dflt = Has(a, 2) ? Str(rt, a[2]) : "";
  if (!rt.allow_ui()) ThrowError(kErrPermissionDenied, "InputBox");
  if (!rt.host().ui) return Value::String("");
  std::optional<std::string> answer =
      rt.WithUserTime([&] { return rt.host().ui->InputBox(prompt, title, dflt); });
  // A cancelled box gives "", the same as an empty answer. Arguments past the third are accepted
  // but not used.
  return answer ? Value::String(*answer) : Value::String("");
}
Value FnCreateObject(Runtime& rt, Args a) { return rt.CreateObject(Str(rt, a[0])); }
Value FnGetObject(Runtime& rt, Args a) {
  std::string what = a.empty() ? std::string() : ToConcatText(Plain(rt, a[0]));
  // Always raises cannot-create-object, naming the argument text.
  ThrowError(kErrCantCreateObject, what);
}
Value FnErr(Runtime& rt, Args) { return rt.ErrValue(); }
Value FnScriptEngine(Runtime&, Args) { return Value::String("VBScript"); }
Value FnEngineMajor(Runtime&, Args) { return Value::Long(5); }
Value FnEngineMinor(Runtime&, Args) { return Value::Long(8); }
Value FnEngineBuild(Runtime&, Args) { return Value::Long(16384); }
Value FnGetLocale(Runtime&, Args) { return Value::Long(1033); }
Value FnSetLocale(Runtime&, Args) { return Value::Long(1033); }

// Each row holds a name, argument-count bounds (-1 for no upper limit) and the function. Several
// names share one function, such as Chr and ChrB.
const BuiltinFunction kBuiltins[] = {
    {"Len", 1, 1, FnLen},
    {"Left", 2, 2, FnLeft},
    {"Right", 2, 2, FnRight},
    {"Mid", 2, 3, FnMid},
    {"InStr", 2, 4, FnInStr},
    {"InStrRev", 2, 4, FnInStrRev},
    {"Replace", 3, 6, FnReplace},
    {"Trim", 1, 1, FnTrim},
    {"LTrim", 1, 1, FnLTrim},
    {"RTrim", 1, 1, FnRTrim},
    {"UCase", 1, 1, FnUCase},
    {"LCase", 1, 1, FnLCase},
    {"StrReverse", 1, 1, FnStrReverse},
    {"String", 2, 2, FnString},
    {"Space", 1, 1, FnSpace},
    {"Split", 1, 4, FnSplit},
    {"Join", 1, 2, FnJoin},
    {"Filter", 2, 4, FnFilter},
    {"Chr", 1, 1, FnChr},
    {"ChrB", 1, 1, FnChr},
    {"ChrW", 1, 1, FnChrW},
    {"Asc", 1, 1, FnAsc},
    {"AscB", 1, 1, FnAsc},
    {"AscW", 1, 1, FnAscW},
    {"StrComp", 2, 3, FnStrComp},
    {"CStr", 1, 1, FnCStr},
    {"CInt", 1, 1, FnCInt},
    {"CLng", 1, 1, FnCLng},
    {"CDbl", 1, 1, FnCDbl},
    {"CSng", 1, 1, FnCSng},
    {"CBool", 1, 1, FnCBool},
    {"CByte", 1, 1, FnCByte},
    {"CDate", 1, 1, FnCDate},
    {"CCur", 1, 1, FnCCur},
    {"IsArray", 1, 1, FnIsArray},
    {"IsDate", 1, 1, FnIsDate},
    {"IsEmpty", 1, 1, FnIsEmpty},
    {"IsNull", 1, 1, FnIsNull},
    {"IsNumeric", 1, 1, FnIsNumeric},
    {"IsObject", 1, 1, FnIsObject},
    {"TypeName", 1, 1, FnTypeName},
    {"VarType", 1, 1, FnVarType},
    {"Array", 0, -1, FnArray},
    {"UBound", 1, 2, FnUBound},
    {"LBound", 1, 2, FnLBound},
    {"Now", 0, 0, FnNow},
    {"Date", 0, 0, FnDate},
    {"Time", 0, 0, FnTime},
    {"Timer", 0, 0, FnTimer},
    {"Year", 1, 1, DateField<&DateParts::year>},
    {"Month", 1, 1, DateField<&DateParts::month>},
    {"Day", 1, 1, DateField<&DateParts::day>},
    {"Hour", 1, 1, DateField<&DateParts::hour>},
    {"Minute", 1, 1, DateField<&DateParts::minute>},
    {"Second", 1, 1, DateField<&DateParts::second>},
    {"Weekday", 1, 2, FnWeekday},
    {"WeekdayName", 1, 3, FnWeekdayName},
    {"MonthName", 1, 2, FnMonthName},
    {"DateAdd", 3, 3, FnDateAdd},
    {"DateDiff", 3, 5, FnDateDiff},
    {"DatePart", 2, 4, FnDatePart},
    {"DateSerial", 3, 3, FnDateSerial},
    {"TimeSerial", 3, 3, FnTimeSerial},
    {"DateValue", 1, 1, FnDateValue},
    {"TimeValue", 1, 1, FnTimeValue},
    {"FormatDateTime", 1, 2, FnFormatDateTime},
    {"FormatNumber", 1, 5, FnFormatNumber},
    {"FormatCurrency", 1, 5, FnFormatCurrency},
    {"FormatPercent", 1, 5, FnFormatPercent},
    {"Abs", 1, 1, FnAbs},
    {"Int", 1, 1, FnInt},
    {"Fix", 1, 1, FnFix},
    {"Round", 1, 2, FnRound},
    {"Sgn", 1, 1, FnSgn},
    {"Sqr", 1, 1, FnSqr},
    {"Exp", 1, 1, FnExp},
    {"Log", 1, 1, FnLog},
    {"Sin", 1, 1, FnSin},
    {"Cos", 1, 1, FnCos},
    {"Tan", 1, 1, FnTan},
    {"Atn", 1, 1, FnAtn},
    {"Rnd", 0, 1, FnRnd},
    {"Randomize", 0, 1, FnRandomize},
    {"Hex", 1, 1, FnHex},
    {"Oct", 1, 1, FnOct},
    {"RGB", 3, 3, FnRGB},
    {"Eval", 1, 1, FnEval},
    {"Execute", 1, 1, FnExecute},
    {"ExecuteGlobal", 1, 1, FnExecuteGlobal},
    {"GetRef", 1, 1, FnGetRef},
    {"MsgBox", 1, 5, FnMsgBox},
    {"InputBox", 1, 7, FnInputBox},
    {"CreateObject", 1, 2, FnCreateObject},
    {"GetObject", 0, 2, FnGetObject},
    {"Err", 0, 0, FnErr},
    {"ScriptEngine", 0, 0, FnScriptEngine},
    {"ScriptEngineMajorVersion", 0, 0, FnEngineMajor},
    {"ScriptEngineMinorVersion", 0, 0, FnEngineMinor},
    {"ScriptEngineBuildVersion", 0, 0, FnEngineBuild},
    {"GetLocale", 0, 0, FnGetLocale},
    {"SetLocale", 0, 1, FnSetLocale},
};

}  // namespace

const BuiltinFunction* FindBuiltin(std::string_view lower_name) {
  // Built once on first use, keyed by the lowercased names and pointing into kBuiltins, which
  // lives for the whole program.
  static const std::unordered_map<std::string, const BuiltinFunction*> table = [] {
    std::unordered_map<std::string, const BuiltinFunction*> t;
    for (const auto& b : kBuiltins) t[ToLower(b.name)] = &b;
    return t;
  }();
  // Callers must pass the name already lowercased; any other name gives nullptr.
  auto it = table.find(std::string(lower_name));
  return it == table.end() ? nullptr : it->second;
}

}  // namespace vnt::script
