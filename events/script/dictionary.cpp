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

// A key reduced to what identifies it: kind tag + bytes. Numbers of any subtype that are
// equal are the same key; strings are folded to lower case in text mode.
std::string KeyOf(const Value& v, bool text) {
  std::string k;
  switch (v.type()) {
    case Type::kString:
      k.reserve(v.str().size() + 1);
      k += 's';
      if (text) {
        for (char c : v.str()) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else {
        k += v.str();
      }
      return k;
    case Type::kEmpty: return "e";
    case Type::kNull: return "n";
    case Type::kObject: {
      Object* o = v.obj();
      k = "o";
      k.append(reinterpret_cast<const char*>(&o), sizeof o);
      return k;
    }
    case Type::kArray: ThrowError(kErrTypeMismatch);
    default: {
      double d = ToDouble(v);
      if (d == 0) d = 0;  // -0 and 0
      k = "d";
      k.append(reinterpret_cast<const char*>(&d), sizeof d);
      return k;
    }
  }
}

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

  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override {
    bool put = kind & (kInvokeLet | kInvokeSet);
    auto arg = [&](size_t i) -> Value {
      const Value& v = args[i].Deref();
      return v;
    };
    auto need = [&](size_t n) {
      if (args.size() != n) ThrowError(kErrWrongArgCount);
    };
    switch (member) {
      case kItem: {
        if (put) {
          need(2);
          Value key = arg(0);
          Entry* e = Find(key);
          if (!e) e = Insert(key);
          e->value = arg(1);
          return Value();
        }
        need(1);
        Value key = arg(0);
        Entry* e = Find(key);
        if (!e) e = Insert(key);  // reading a missing key adds it, as VBScript does
        return e->value;
      }
      case kAdd: {
        need(2);
        Value key = arg(0);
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
        auto it = index_.find(KeyOf(Plain(rt, arg(0)), text_));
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
          return Value();
        }
        return Value::Long(mode_);
      case kKey: {  // d.Key(old) = new
        if (!put) ThrowError(kErrNoSuchMember);
        need(2);
        Value old_key = arg(0), new_key = arg(1);
        auto it = index_.find(KeyOf(old_key, text_));
        if (it == index_.end()) ThrowError(kErrElementNotFound);
        std::string nk = KeyOf(new_key, text_);
        if (index_.count(nk)) ThrowError(kErrKeyExists);
        size_t pos = it->second;
        Forget();
        index_.erase(it);
        index_[nk] = pos;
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

  static Value Plain(Runtime&, const Value& v) { return v; }

  // Scripts look the same key up several times in a row (Exists, then read, then write):
  // the last key found is remembered.
  Entry* Find(const Value& key) {
    if (key.IsArray()) ThrowError(kErrTypeMismatch);
    std::string k = KeyOf(key, text_);
    if (last_ != kNone && k == last_key_) return &entries_[last_];
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    last_key_ = std::move(k);
    last_ = it->second;
    return &entries_[it->second];
  }

  Entry* Insert(const Value& key) {
    if (key.IsArray()) ThrowError(kErrTypeMismatch);
    std::string k = KeyOf(key, text_);
    index_[k] = entries_.size();
    entries_.push_back({key, Value(), true});
    ++count_;
    last_key_ = std::move(k);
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
    for (size_t i = 0; i < entries_.size(); ++i) index_[KeyOf(entries_[i].key, text_)] = i;
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t last_ = kNone;
  std::string last_key_;
  size_t count_ = 0;
  bool text_ = false;
  int32_t mode_ = 0;
};

}  // namespace

Object* NewDictionary() { return new Dictionary; }

}  // namespace vnt::script
