#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnt::script {

class Object;
class Runtime;
struct ArrayData;

// The subtype a variant holds. kRef is internal: a ByRef parameter slot pointing at the
// caller's variable; it never escapes a variable read.
enum class Type : uint8_t {
  kEmpty,
  kNull,
  kBoolean,
  kByte,
  kInteger,
  kLong,
  kSingle,
  kDouble,
  kCurrency,
  kDate,
  kString,
  kObject,  // a null pointer is Nothing
  kArray,
  kError,
  kRef,
};

// Shared, reference-counted string body. Values copy the pointer; a value whose body is not
// shared may append in place (s = s & x).
struct StringData {
  int32_t refs = 1;
  std::string text;
  // Bodies are recycled through a per-thread free list: scripts make and drop many.
  static void* operator new(size_t size);
  static void operator delete(void* p);
};

// A variant value: 16 bytes, copied by reference count for strings, objects and arrays.
// Arrays are copied on write, so assigning an array copies it as VBScript does.
class Value {
 public:
  Value() : type_(Type::kEmpty) { bits_ = 0; }
  ~Value() {
    if (type_ >= Type::kString) Drop();
  }
  Value(const Value& other) : type_(other.type_) {
    bits_ = other.bits_;
    if (type_ >= Type::kString) Retain();
  }
  Value(Value&& other) noexcept : type_(other.type_) {
    bits_ = other.bits_;
    other.type_ = Type::kEmpty;
  }
  // Both assignments take the new value first and release the old one last: the new value
  // may live inside what the old one holds, and releasing an object may run script code
  // that reads the variable. Plain numbers need no release, so those stay inline.
  __attribute__((always_inline)) Value& operator=(const Value& other) {
    if (other.type_ >= Type::kString) other.Retain();
    Type old_type = type_;
    uint64_t old_bits = bits_;
    type_ = other.type_;
    bits_ = other.bits_;
    if (old_type >= Type::kString) ReleaseOld(old_type, old_bits);
    return *this;
  }
  __attribute__((always_inline)) Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    Type old_type = type_;
    uint64_t old_bits = bits_;
    type_ = other.type_;
    bits_ = other.bits_;
    other.type_ = Type::kEmpty;
    if (old_type >= Type::kString) ReleaseOld(old_type, old_bits);
    return *this;
  }
  void Swap(Value& other) noexcept {
    std::swap(type_, other.type_);
    std::swap(bits_, other.bits_);
  }

  static Value Null() { return Value(Type::kNull); }
  static Value Boolean(bool b) { return Value(Type::kBoolean, b ? -1 : 0); }
  static Value Byte(uint8_t n) { return Value(Type::kByte, n); }
  static Value Integer(int32_t n) {  // caller keeps n within 16 bits
    return Value(Type::kInteger, n);
  }
  static Value Long(int32_t n) { return Value(Type::kLong, n); }
  static Value Single(double d) {
    Value v(Type::kSingle);
    v.d_ = static_cast<float>(d);
    return v;
  }
  static Value Double(double d) {
    Value v(Type::kDouble);
    v.d_ = d;
    return v;
  }
  static Value Date(double d) {
    Value v(Type::kDate);
    v.d_ = d;
    return v;
  }
  static Value Currency(int64_t scaled) {  // value * 10000
    Value v(Type::kCurrency);
    v.cy_ = scaled;
    return v;
  }
  static Value ErrorCode(int32_t n) { return Value(Type::kError, n); }
  static Value String(std::string text) {
    Value v(Type::kString);
    v.s_ = new StringData{1, std::move(text)};
    return v;
  }
  static Value String(std::string_view text) { return String(std::string(text)); }
  static Value String(const char* text) { return String(std::string(text)); }
  static Value Nothing() {
    Value v(Type::kObject);
    v.o_ = nullptr;
    return v;
  }
  static Value FromObject(Object* o);  // takes a new reference
  static Value FromArray(ArrayData* a);  // adopts a (its count already holds this one)
  static Value Ref(Value* target) {
    Value v(Type::kRef);
    v.r_ = target;
    return v;
  }
  // Integer when n fits 16 bits, else Long when it fits 32 bits, else Double.
  static Value Number(int64_t n);

  Type type() const { return type_; }
  bool IsEmpty() const { return type_ == Type::kEmpty; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsObject() const { return type_ == Type::kObject; }
  bool IsArray() const { return type_ == Type::kArray; }
  bool IsRef() const { return type_ == Type::kRef; }
  bool IsNumeric() const { return type_ >= Type::kBoolean && type_ <= Type::kDate; }
  // Byte, Integer, Long and Boolean keep their number in int32().
  bool IsIntegral() const { return type_ >= Type::kBoolean && type_ <= Type::kLong; }

  int32_t int32() const { return i_; }
  double dbl() const { return d_; }
  int64_t currency() const { return cy_; }
  const std::string& str() const { return s_->text; }
  Object* obj() const { return o_; }
  ArrayData* arr() const { return a_; }
  Value* ref() const { return r_; }
  // Follows a ByRef slot to the variable it stands for.
  Value& Deref() { return type_ == Type::kRef ? *r_ : *this; }
  const Value& Deref() const { return type_ == Type::kRef ? *r_ : *this; }

  // A string value whose body is not shared, for appending in place.
  std::string* MutableString();
  // The array body, copied first when another value shares it.
  ArrayData* MutableArray();

 private:
  explicit Value(Type t) : type_(t) { bits_ = 0; }
  // A 32-bit number stored with one 64-bit write: a later 64-bit copy of the value then
  // reads it straight from that store, where a zeroing write followed by a 32-bit one
  // would stall the copy.
  Value(Type t, int32_t n) : type_(t) { bits_ = static_cast<uint32_t>(n); }
  void Retain() {
    if (type_ == Type::kString) ++s_->refs;
    else RetainOther();
  }
  void Drop() {
    if (type_ == Type::kString) {
      if (--s_->refs == 0) delete s_;
      type_ = Type::kEmpty;
    } else {
      DropOther();
    }
  }
  void RetainOther();
  void DropOther();
  // Releases what a value of this type and these bits held; strings inline.
  static void ReleaseOld(Type type, uint64_t bits) {
    if (type == Type::kString) {
      auto* s = reinterpret_cast<StringData*>(bits);
      if (--s->refs == 0) delete s;
    } else {
      Release(type, bits);
    }
  }
  static void Release(Type type, uint64_t bits);
  void Retain() const { const_cast<Value*>(this)->Retain(); }

  Type type_;
  union {
    int32_t i_;
    double d_;
    int64_t cy_;
    StringData* s_;
    Object* o_;
    ArrayData* a_;
    Value* r_;
    uint64_t bits_;
  };
};

// A VBScript array: one or more dimensions, each 0..upper. Elements are stored with the
// first index varying fastest, so ReDim Preserve of the last dimension keeps them in place.
struct ArrayData {
  int32_t refs = 1;
  int32_t locks = 0;   // elements passed ByRef or being iterated: no ReDim or Erase
  bool fixed = false;  // declared with Dim a(n): its size cannot change
  std::vector<int32_t> upper;
  std::vector<Value> items;

  size_t Count() const { return items.size(); }
  // Offset of an element, or -1 when an index is outside its dimension.
  int64_t Offset(std::span<const int32_t> index) const;
};

ArrayData* NewArray(std::vector<int32_t> upper);  // refs = 1; upper[i] may be -1 (empty)

// How a member is used: called, read, assigned with Let or assigned an object with Set.
enum InvokeKind : int { kInvokeMethod = 1, kInvokeGet = 2, kInvokeLet = 4, kInvokeSet = 8 };

// Objects reached by late binding: members are looked up by (lower-case) name once and then
// invoked by number with variant arguments. A put passes the assigned value as its last
// argument. Errors are thrown as ScriptException (see ThrowError).
inline constexpr int kDefaultMember = 0;
inline constexpr int kUnknownMember = -1;

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) Destroy(this);
  }
  int32_t refs() const { return refs_; }

  // The class name TypeName shows ("Dictionary", "TextStream", a script class's name).
  virtual std::string TypeName() const = 0;
  // The member's number, kDefaultMember for the default one, or kUnknownMember.
  virtual int FindMember(std::string_view lower_name) const;
  // Numbers stay valid for every object of the same Family, so call sites may cache them.
  virtual const void* Family() const = 0;
  virtual Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args);
  // The elements For Each visits; false when the object is not a collection.
  virtual bool Enumerate(std::vector<Value>* out);
  // Run before the object is deleted (Class_Terminate).
  virtual void Terminate() {}
  // Objects of script classes take ByRef arguments as references to the caller's variables.
  virtual bool TakesReferences() const { return false; }

 private:
  static void Destroy(Object* o);
  int32_t refs_ = 0;
};

// Frees an array body, deferring nested releases so long chains cannot exhaust the stack.
void DestroyArray(ArrayData* a);

// Member tables of the native objects: lower-case name -> number.
class MemberTable {
 public:
  MemberTable(std::initializer_list<std::pair<const char*, int>> members);
  int Find(std::string_view lower_name) const;

 private:
  std::vector<std::pair<std::string, int>> members_;
};

std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Conversions as VBScript performs them (objects must be resolved to their default value by
// the caller). They throw ScriptException: 13 type mismatch, 94 invalid use of Null, 6
// overflow.
double ToDouble(const Value& v);
bool ToBool(const Value& v);
int32_t ToLong(const Value& v);     // banker's rounding
int32_t ToInteger(const Value& v);  // 16 bits
uint8_t ToByte(const Value& v);
int64_t ToCurrency(const Value& v);  // scaled by 10000
double ToDate(const Value& v);
std::string ToStr(const Value& v);   // CStr
// Text for concatenation: like CStr, but Null and Empty give "".
std::string ToConcatText(const Value& v);
// The number a string holds ("12", " -3.5e2 ", "&HFF"), as IsNumeric accepts it.
bool ParseNumber(std::string_view text, double* out);
// 15 significant digits, as VBScript prints a Double ("0.1", "1E+20").
std::string FormatDouble(double d);
std::string FormatSingle(double d);
std::string FormatCurrency(int64_t scaled);
double RoundBankers(double d);

// VarType number and TypeName text of a value.
int VarTypeOf(const Value& v);
std::string TypeNameOf(const Value& v);

}  // namespace vnt::script
