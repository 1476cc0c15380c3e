/*
 * Implements the runtime side of script variants: reference-counted release of objects and arrays,
 * a per-thread free list for string bodies, copy-on-write access to shared strings and arrays, and
 * array indexing. It also holds the member name tables and the conversions between subtypes and
 * text. Object and array releases go through a per-thread queue that a single loop drains, so a
 * release that causes further releases adds to the queue instead of recursing. The conversion
 * functions share ParseNumber and the formatting helpers, and report failures by throwing script
 * errors.
 */
#include "events/script/value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "events/script/date_time.h"
#include "events/script/script_error.h"

namespace vnt::script {
namespace {

// Releases that happen while another release is running wait here, so freeing a long chain
// of objects or nested arrays takes a loop, not a recursion as deep as the chain.
struct ReleaseQueue {
  // Set while DrainReleases runs. Destroy and DestroyArray then only queue their entry, and the
  // running loop picks it up.
  bool busy = false;
  std::vector<Object*> objects;
  std::vector<ArrayData*> arrays;
};
thread_local ReleaseQueue release_queue;

// Free StringData bodies of this thread, up to a bound.
struct StringPool {
  // Once this many bodies are free, further bodies go back to the global allocator.
  static constexpr size_t kMaxFree = 1 << 16;
  // Cleared when the thread's pool is destroyed, so string bodies freed later during thread exit
  // bypass the freed list.
  bool alive = true;
  std::vector<void*> free;
  ~StringPool() {
    alive = false;
    for (void* p : free) ::operator delete(p);
    free.clear();
  }
};
thread_local StringPool string_pool;

// Entries are taken from the back, so the latest queued release runs first. Deleting an object or
// array may drop values that queue more releases; later rounds of this loop handle them instead of
// nested calls.
void DrainReleases() {
  ReleaseQueue& q = release_queue;
  q.busy = true;
  while (!q.objects.empty() || !q.arrays.empty()) {
    if (!q.objects.empty()) {
      Object* o = q.objects.back();
      q.objects.pop_back();
      // Release reached zero before the object was queued, so this makes the count 1 for the
      // duration of Terminate.
      o->AddRef();  // keep it alive while its terminate code runs
      o->Terminate();
      // A count still at 1 means Terminate stored no new reference, so the object can go.
      // Otherwise the added reference is given back, and whoever kept a reference frees the object
      // later.
      if (o->refs() == 1) {
        delete o;
      } else {
        o->Release();  // the terminate code kept a reference
      }
    } else {
      ArrayData* a = q.arrays.back();
      q.arrays.pop_back();
      delete a;
    }
  }
  q.busy = false;
}

}  // namespace

void* StringData::operator new(size_t size) {
  StringPool& pool = string_pool;
  // Only allocations of exactly one StringData come from the pool; any other size uses the global
  // allocator.
  if (size == sizeof(StringData) && pool.alive && !pool.free.empty()) {
    void* p = pool.free.back();
    pool.free.pop_back();
    return p;
  }
  return ::operator new(size);
}

void StringData::operator delete(void* p) {
  StringPool& pool = string_pool;
  if (pool.alive && pool.free.size() < StringPool::kMaxFree) {
    pool.free.push_back(p);
    return;
  }
  ::operator delete(p);
}

void Object::Destroy(Object* o) {
  // Called by Release at a zero count. When no drain is running, this call drains the queue
  // itself, including anything queued meanwhile.
  release_queue.objects.push_back(o);
  if (!release_queue.busy) DrainReleases();
}

void DestroyArray(ArrayData* a) {
  release_queue.arrays.push_back(a);
  if (!release_queue.busy) DrainReleases();
}

int Object::FindMember(std::string_view) const { return kUnknownMember; }

Value Object::Invoke(Runtime&, int, int, std::span<Value>) { ThrowError(kErrNoSuchMember); }

bool Object::Enumerate(std::vector<Value>*) { return false; }

// FromObject adds a reference, while FromArray adopts the count the caller already holds.
Value Value::FromObject(Object* o) {
  Value v(Type::kObject);
  v.o_ = o;
  if (o) o->AddRef();
  return v;
}

Value Value::FromArray(ArrayData* a) {
  Value v(Type::kArray);
  v.a_ = a;
  return v;
}

// 5 gives an Integer, 40000 a Long and 3000000000 a Double.
Value Value::Number(int64_t n) {
  if (n >= -32768 && n <= 32767) return Integer(static_cast<int32_t>(n));
  if (n >= INT32_MIN && n <= INT32_MAX) return Long(static_cast<int32_t>(n));
  return Double(static_cast<double>(n));
}

void Value::RetainOther() {
  switch (type_) {
    case Type::kString: ++s_->refs; break;
    case Type::kObject:
      if (o_) o_->AddRef();
      break;
    case Type::kArray: ++a_->refs; break;
    default: break;
  }
}

// The temporary rebuilt from the old type and bits releases them through Value's destructor when
// this function returns.
void Value::Release(Type type, uint64_t bits) {
  Value old;
  old.type_ = type;
  old.bits_ = bits;
}

// Leaves the value Empty so its storage cannot be released twice.
void Value::DropOther() {
  switch (type_) {
    case Type::kString:
      if (--s_->refs == 0) delete s_;
      break;
    case Type::kObject:
      if (o_) o_->Release();
      break;
    case Type::kArray:
      if (--a_->refs == 0) DestroyArray(a_);
      break;
    default: break;
  }
  type_ = Type::kEmpty;
}

// Copy on write: a shared body is copied, this value moves to the copy with a count of 1, and the
// original loses one reference, so other holders keep the old text.
std::string* Value::MutableString() {
  if (type_ != Type::kString) return nullptr;
  if (s_->refs > 1) {
    StringData* copy = new StringData{1, s_->text};
    --s_->refs;
    s_ = copy;
  }
  return &s_->text;
}

// The copy takes its own references to every element through the vector copy. Its fixed and locks
// fields start at their defaults and are not copied from the original.
ArrayData* Value::MutableArray() {
  if (type_ != Type::kArray) return nullptr;
  if (a_->refs > 1) {
    ArrayData* copy = new ArrayData;
    copy->upper = a_->upper;
    copy->items = a_->items;
    --a_->refs;
    a_ = copy;
  }
  return a_;
}

// The first index varies fastest. With upper {2, 3} and index {1, 2}, the offset is 1*1 + 2*3 = 7.
// A wrong number of dimensions, or any index outside 0..upper, gives -1.
int64_t ArrayData::Offset(std::span<const int32_t> index) const {
  if (index.size() != upper.size()) return -1;
  int64_t offset = 0;
  int64_t stride = 1;
  for (size_t d = 0; d < index.size(); ++d) {
    if (index[d] < 0 || index[d] > upper[d]) return -1;
    offset += index[d] * stride;
    stride *= static_cast<int64_t>(upper[d]) + 1;
  }
  return offset;
}

// The element count is the product of upper+1 over all dimensions: upper {9, 4} gives 50 elements,
// and an upper of -1 gives an empty array. An upper below -1 is a subscript error. More than 2^26
// elements throws out of memory; the check runs after each dimension, so the product cannot
// overflow.
ArrayData* NewArray(std::vector<int32_t> upper) {
  int64_t count = 1;
  for (int32_t u : upper) {
    if (u < -1) ThrowError(kErrSubscript);
    count *= static_cast<int64_t>(u) + 1;
    if (count > (int64_t{1} << 26)) ThrowError(kErrOutOfMemory);
  }
  auto* a = new ArrayData;
  a->upper = std::move(upper);
  a->items.resize(static_cast<size_t>(count));
  return a;
}

// Names are lower-cased once here, so Find compares them with names the caller has already
// lower-cased. Find scans linearly and returns the first match.
MemberTable::MemberTable(std::initializer_list<std::pair<const char*, int>> members) {
  for (const auto& [name, id] : members) members_.emplace_back(ToLower(name), id);
}

int MemberTable::Find(std::string_view lower_name) const {
  for (const auto& [name, id] : members_) {
    if (name == lower_name) return id;
  }
  return kUnknownMember;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Surrounding white space is ignored, and empty text is rejected. Text starting with & is an octal
// or hex literal: &H1F gives 31, while &17 and &O17 give 15. Values that fit 16 bits read as
// signed 16-bit, so &HFFFF gives -1; larger values up to 32 bits read as signed 32-bit, and more
// than 32 bits fails.
bool ParseNumber(std::string_view text, double* out) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return false;
  std::string t(text.substr(b, e - b));
  if (t.size() > 1 && t[0] == '&') {
    int base = 8;
    size_t p = 1;
    if (t[1] == 'h' || t[1] == 'H') base = 16, p = 2;
    else if (t[1] == 'o' || t[1] == 'O') p = 2;
    if (p >= t.size()) return false;
    uint64_t n = 0;
    for (; p < t.size(); ++p) {
      int digit;
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[p])));
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else return false;
      // Hex letters a-f are parsed in octal too, then rejected here because they exceed the base.
      if (digit >= base) return false;
      n = n * base + digit;
      if (n > 0xFFFFFFFFull) return false;
    }
    // 16-bit and 32-bit patterns are signed, as the literal would be.
    if (n <= 0xFFFF) *out = static_cast<int16_t>(n);
    else *out = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
  }
  // Digits with an optional sign, point and exponent; nothing else (no "inf", no hex floats).
  size_t p = 0;
  if (t[p] == '+' || t[p] == '-') ++p;
  bool digits = false;
  while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) ++p, digits = true;
  if (p < t.size() && t[p] == '.') {
    ++p;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) ++p, digits = true;
  }
  // At least one digit is needed before or after the point, so ".5" and "5." pass while "." and
  // "-" fail.
  if (!digits) return false;
  if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    bool exp_digits = false;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) ++p, exp_digits = true;
    if (!exp_digits) return false;
  }
  if (p != t.size()) return false;
  double d = std::strtod(t.c_str(), nullptr);
  // Text such as "1e999" passes the syntax check but overflows strtod to infinity, which is
  // rejected.
  if (!std::isfinite(d)) return false;
  *out = d;
  return true;
}

double RoundBankers(double d) { return std::nearbyint(d); }  // default mode: ties to even

// A string is tried as a number first, then as True (-1) or False (0) in any case, then as a date.
double ToDouble(const Value& value) {
  const Value& v = value.Deref();
  switch (v.type()) {
    case Type::kEmpty: return 0;
    case Type::kNull: ThrowError(kErrInvalidNull);
    case Type::kBoolean:
    case Type::kByte:
    case Type::kInteger:
    case Type::kLong: return v.int32();
    case Type::kSingle:
    case Type::kDouble:
    case Type::kDate: return v.dbl();
    // Currency is stored scaled by 10000, so 12345 reads as 1.2345.
    case Type::kCurrency: return static_cast<double>(v.currency()) / 10000.0;
    case Type::kString: {
      double d;
      if (ParseNumber(v.str(), &d)) return d;
      if (EqualsNoCase(v.str(), "true")) return -1;
      if (EqualsNoCase(v.str(), "false")) return 0;
      if (ParseDate(v.str(), &d)) return d;
      ThrowError(kErrTypeMismatch);
    }
    default: ThrowError(kErrTypeMismatch);
  }
}

bool ToBool(const Value& value) {
  const Value& v = value.Deref();
  // Booleans keep -1 or 0, so every integral subtype is simply compared with zero.
  if (v.IsIntegral()) return v.int32() != 0;
  if (v.IsString()) {
    if (EqualsNoCase(v.str(), "true")) return true;
    if (EqualsNoCase(v.str(), "false")) return false;
    double d;
    if (ParseNumber(v.str(), &d)) return d != 0;
    ThrowError(kErrTypeMismatch);
  }
  return ToDouble(v) != 0;
}

int32_t ToLong(const Value& value) {
  const Value& v = value.Deref();
  if (v.IsIntegral()) return v.int32();
  // Rounds half to even before the range check: 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds
  // to 2147483648 and overflows. The negated comparison also rejects NaN.
  double d = RoundBankers(ToDouble(v));
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) ThrowError(kErrOverflow);
  return static_cast<int32_t>(d);
}

int32_t ToInteger(const Value& value) {
  int32_t n = ToLong(value);
  if (n < -32768 || n > 32767) ThrowError(kErrOverflow);
  return n;
}

uint8_t ToByte(const Value& value) {
  int32_t n = ToLong(value);
  if (n < 0 || n > 255) ThrowError(kErrOverflow);
  return static_cast<uint8_t>(n);
}

int64_t ToCurrency(const Value& value) {
  const Value& v = value.Deref();
  if (v.type() == Type::kCurrency) return v.currency();
  if (v.IsIntegral()) return static_cast<int64_t>(v.int32()) * 10000;
  // 1.23456 becomes 12345.6 and rounds to 12346. The bound is 2^63, so any result outside the
  // int64 range overflows.
  double d = RoundBankers(ToDouble(v) * 10000.0);
  if (!(std::fabs(d) < 9.2233720368547758e18)) ThrowError(kErrOverflow);
  return static_cast<int64_t>(d);
}

double ToDate(const Value& value) {
  const Value& v = value.Deref();
  if (v.IsString()) {
    double d;
    if (ParseDate(v.str(), &d)) return d;
    if (ParseNumber(v.str(), &d)) return d;
    ThrowError(kErrTypeMismatch);
  }
  double d = ToDouble(v);
  if (d < -657434.0 || d >= 2958466.0) ThrowError(kErrOverflow);
  return d;
}

// %.15G gives 15 significant digits with trailing zeros dropped, so 0.1 prints as 0.1 and 1e20 as
// 1E+20. Zero is handled first, so -0 also prints as 0.
std::string FormatDouble(double d) {
  if (d == 0) return "0";
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  return buf;
}

// Seven significant digits with trailing zeros dropped, with zero handled first.
std::string FormatSingle(double d) {
  if (d == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7G", d);
  return buf;
}

// The magnitude is taken in unsigned arithmetic so that the most negative value converts too.
// Trailing zeros of the four-digit fraction are dropped: 12345 prints as 1.2345, 15000 as 1.5 and
// 20000 as 2.
std::string FormatCurrency(int64_t scaled) {
  bool negative = scaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : scaled;
  std::string out = std::to_string(magnitude / 10000);
  uint64_t frac = magnitude % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return negative ? "-" + out : out;
}

std::string ToStr(const Value& value) {
  const Value& v = value.Deref();
  switch (v.type()) {
    case Type::kEmpty: return "";
    case Type::kNull: ThrowError(kErrInvalidNull);
    // Null throws here; ToConcatText maps Null to an empty string before calling this.
    case Type::kBoolean: return v.int32() ? "True" : "False";
    case Type::kByte:
    case Type::kInteger:
    case Type::kLong: return std::to_string(v.int32());
    case Type::kSingle: return FormatSingle(v.dbl());
    case Type::kDouble: return FormatDouble(v.dbl());
    case Type::kCurrency: return FormatCurrency(v.currency());
    case Type::kDate: return FormatDate(v.dbl());
    case Type::kString: return v.str();
    case Type::kError: return "Error " + std::to_string(v.int32());
    default: ThrowError(kErrTypeMismatch);
  }
}

std::string ToConcatText(const Value& value) {
  const Value& v = value.Deref();
  if (v.IsNull()) return "";
  return ToStr(v);
}

int VarTypeOf(const Value& value) {
  const Value& v = value.Deref();
  switch (v.type()) {
    case Type::kEmpty: return 0;
    case Type::kNull: return 1;
    case Type::kInteger: return 2;
    case Type::kLong: return 3;
    case Type::kSingle: return 4;
    case Type::kDouble: return 5;
    case Type::kCurrency: return 6;
    case Type::kDate: return 7;
    case Type::kString: return 8;
    case Type::kObject: return 9;
    case Type::kError: return 10;
    case Type::kBoolean: return 11;
    case Type::kByte: return 17;
    // The array flag 8192 combined with 12, the Variant element type.
    case Type::kArray: return 8192 + 12;
    default: return 0;
  }
}

std::string TypeNameOf(const Value& value) {
  const Value& v = value.Deref();
  switch (v.type()) {
    case Type::kEmpty: return "Empty";
    case Type::kNull: return "Null";
    case Type::kInteger: return "Integer";
    case Type::kLong: return "Long";
    case Type::kSingle: return "Single";
    case Type::kDouble: return "Double";
    case Type::kCurrency: return "Currency";
    case Type::kDate: return "Date";
    case Type::kString: return "String";
    // An object value with a null pointer is Nothing; otherwise the object supplies its own class
    // name.
    case Type::kObject: return v.obj() ? v.obj()->TypeName() : "Nothing";
    case Type::kError: return "Error";
    case Type::kBoolean: return "Boolean";
    case Type::kByte: return "Byte";
    case Type::kArray: return "Variant()";
    default: return "Unknown";
  }
}

}  // namespace vnt::script
