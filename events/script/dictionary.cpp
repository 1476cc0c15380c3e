#include "events/script/dictionary.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "events/script/interpreter.h"
#include "events/script/script_error.h"

namespace vnt::script {
namespace {

enum Member { kItem = 0, kAdd, kExists, kItems, kKeys, kRemove, kRemoveAll, kCount, kCompareMode, kKey };
const MemberTable kMembers = {{"item", kItem},   {"add", kAdd},         {"exists", kExists},
                              {"items", kItems}, {"keys", kKeys},       {"remove", kRemove},
                              {"removeall", kRemoveAll}, {"count", kCount},
                              {"comparemode", kCompareMode}, {"key", kKey}};
const char kFamily = 0;

// What identifies a key: its kind and its text, number or object. Numbers of any subtype
// that are equal are the same key; in text mode strings compare without regard to case.
struct KeyRef {
  char kind = 'e';  // s string, d number, o object, e Empty, n Null
  std::string_view text;
  double number = 0;
  const void* object = nullptr;
};

KeyRef RefOf(const Value& v) {
  KeyRef k;
  switch (v.type()) {
    case Type::kString: k.kind = 's'; k.text = v.str(); break;
    case Type::kEmpty: k.kind = 'e'; break;
    case Type::kNull: k.kind = 'n'; break;
    case Type::kObject: k.kind = 'o'; k.object = v.obj(); break;
    case Type::kArray: ThrowError(kErrTypeMismatch);
    default:
      k.kind = 'd';
      k.number = ToDouble(v);
      if (k.number == 0) k.number = 0;  // -0 and 0
      break;
  }
  return k;
}

struct StoredKey {
  explicit StoredKey(const KeyRef& r)
      : kind(r.kind), text(r.text), number(r.number), object(r.object) {}
  KeyRef Ref() const {
    KeyRef r;
    r.kind = kind;
    r.text = text;
    r.number = number;
    r.object = object;
    return r;
  }
  char kind;
  std::string text;
  double number;
  const void* object;
};

struct KeyHash {
  using is_transparent = void;
  bool text_mode = false;
  size_t operator()(const KeyRef& k) const {
    uint64_t h = 1469598103934665603ull ^ static_cast<unsigned char>(k.kind);
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
    switch (k.kind) {
      case 's':
        for (char c : k.text) mix(text_mode ? static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))) : static_cast<unsigned char>(c));
        break;
      case 'd': {
        unsigned char bytes[sizeof(double)];
        std::memcpy(bytes, &k.number, sizeof bytes);
        for (unsigned char c : bytes) mix(c);
        break;
      }
      case 'o': {
        auto bits = reinterpret_cast<uintptr_t>(k.object);
        for (size_t i = 0; i < sizeof bits; ++i) mix(static_cast<unsigned char>(bits >> (8 * i)));
        break;
      }
      default: break;
    }
    return static_cast<size_t>(h);
  }
  size_t operator()(const StoredKey& k) const { return (*this)(k.Ref()); }
};

struct KeyEq {
  using is_transparent = void;
  bool text_mode = false;
  bool operator()(const KeyRef& a, const KeyRef& b) const {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case 's':
        if (!text_mode) return a.text == b.text;
        return a.text.size() == b.text.size() && EqualsNoCase(a.text, b.text);
      case 'd': return a.number == b.number;
      case 'o': return a.object == b.object;
      default: return true;
    }
  }
  bool operator()(const StoredKey& a, const KeyRef& b) const { return (*this)(a.Ref(), b); }
  bool operator()(const KeyRef& a, const StoredKey& b) const { return (*this)(a, b.Ref()); }
  bool operator()(const StoredKey& a, const StoredKey& b) const { return (*this)(a.Ref(), b.Ref()); }
};

using KeyIndex = std::unordered_map<StoredKey, size_t, KeyHash, KeyEq>;

class Dictionary : public Object {
 public:
  std::string TypeName() const override { return "Dictionary"; }
  int FindMember(std::string_view lower) const override { return kMembers.Find(lower); }
  const void* Family() const override { return &kFamily; }

  bool Enumerate(std::vector<Value>* out) override {
    out->clear();
    for (auto& e : entries_) {
      if (e.live) out->push_back(e.key);
    }
    return true;
  }

  Value Invoke(Runtime&, int member, int kind, std::span<Value> args) override {
    bool put = kind & (kInvokeLet | kInvokeSet);
    auto arg = [&](size_t i) -> const Value& { return args[i].Deref(); };
    auto need = [&](size_t n) {
      if (args.size() != n) ThrowError(kErrWrongArgCount);
    };
    switch (member) {
      case kItem: {
        if (put) {
          need(2);
          const Value& key = arg(0);
          Entry* e = Find(key);
          if (!e) e = Insert(key);
          e->value = arg(1);
          return Value();
        }
        need(1);
        const Value& key = arg(0);
        Entry* e = Find(key);
        if (!e) e = Insert(key);  // reading a missing key adds it, as VBScript does
        return e->value;
      }
      case kAdd: {
        need(2);
        const Value& key = arg(0);
        if (Find(key)) ThrowError(kErrKeyExists);
        Insert(key)->value = arg(1);
        return Value();
      }
      case kExists: need(1); return Value::Boolean(Find(arg(0)) != nullptr);
      case kItems:
      case kKeys: {
        need(0);
        std::vector<Value> items;
        items.reserve(count_);
        for (auto& e : entries_) {
          if (e.live) items.push_back(member == kKeys ? e.key : e.value);
        }
        ArrayData* a = NewArray({static_cast<int32_t>(items.size()) - 1});
        a->items = std::move(items);
        return Value::FromArray(a);
      }
      case kRemove: {
        need(1);
        auto it = index_.find(RefOf(arg(0)));
        if (it == index_.end()) ThrowError(kErrElementNotFound);
        Forget();
        Entry& e = entries_[it->second];
        e.live = false;
        e.key = Value();
        e.value = Value();
        index_.erase(it);
        --count_;
        if (entries_.size() > 32 && count_ < entries_.size() / 2) Compact();
        return Value();
      }
      case kRemoveAll:
        need(0);
        Forget();
        entries_.clear();
        index_.clear();
        count_ = 0;
        return Value();
      case kCount: need(0); return Value::Long(static_cast<int32_t>(count_));
      case kCompareMode:
        if (put) {
          need(1);
          if (count_ > 0) ThrowError(kErrInvalidCall);
          int32_t mode = ToLong(arg(0));
          if (mode < 0) ThrowError(kErrInvalidCall);
          text_ = mode == 1;
          mode_ = mode;
          Forget();
          index_ = KeyIndex(16, KeyHash{text_}, KeyEq{text_});
          return Value();
        }
        return Value::Long(mode_);
      case kKey: {  // d.Key(old) = new
        if (!put) ThrowError(kErrNoSuchMember);
        need(2);
        Value old_key = arg(0), new_key = arg(1);
        auto it = index_.find(RefOf(old_key));
        if (it == index_.end()) ThrowError(kErrElementNotFound);
        KeyRef nk = RefOf(new_key);
        if (index_.find(nk) != index_.end()) ThrowError(kErrKeyExists);
        size_t pos = it->second;
        Forget();
        index_.erase(it);
        index_.emplace(StoredKey(nk), pos);
        entries_[pos].key = new_key;
        return Value();
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  struct Entry {
    Value key;
    Value value;
    bool live = true;
  };

  // Scripts look the same key up several times in a row (Exists, then read, then write):
  // the last key found is remembered.
  Entry* Find(const Value& key) {
    KeyRef k = RefOf(key);
    if (last_ != kNone && KeyEq{text_}(k, RefOf(entries_[last_].key))) return &entries_[last_];
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    last_ = it->second;
    return &entries_[it->second];
  }

  Entry* Insert(const Value& key) {
    KeyRef k = RefOf(key);
    index_.emplace(StoredKey(k), entries_.size());
    entries_.push_back({key, Value(), true});
    ++count_;
    last_ = entries_.size() - 1;
    return &entries_.back();
  }

  void Forget() { last_ = kNone; }

  void Compact() {
    Forget();
    std::vector<Entry> kept;
    kept.reserve(count_);
    for (auto& e : entries_) {
      if (e.live) kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(StoredKey(RefOf(entries_[i].key)), i);
  }

  std::vector<Entry> entries_;
  KeyIndex index_;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t last_ = kNone;
  size_t count_ = 0;
  bool text_ = false;
  int32_t mode_ = 0;
};

}  // namespace

Object* NewDictionary() { return new Dictionary; }

}  // namespace vnt::script
