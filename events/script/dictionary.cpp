#include "events/script/dictionary.h"

#include <cctype>
#include <cstring>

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

// The hash of a key: FNV-1a over its bytes, then mixed so that the low bits (the table is
// indexed by them) depend on every byte. In text mode letters hash as small letters.
uint64_t HashOf(const KeyRef& k, bool text_mode) {
  uint64_t h = 1469598103934665603ull ^ static_cast<unsigned char>(k.kind);
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  switch (k.kind) {
    case 's':
      if (text_mode) {
        for (char c : k.text) mix(static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))));
      } else {
        for (char c : k.text) mix(static_cast<unsigned char>(c));
      }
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
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

// Keys are mostly short words: compared in place rather than through a library call.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool SameKey(const KeyRef& a, const KeyRef& b, bool text_mode) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case 's':
      if (!text_mode) return SameText(a.text, b.text);
      return a.text.size() == b.text.size() && EqualsNoCase(a.text, b.text);
    case 'd': return a.number == b.number;
    case 'o': return a.object == b.object;
    default: return true;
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
        ArrayData* a = NewArray({-1});  // sized by the items moved in, not filled first
        a->upper[0] = static_cast<int32_t>(items.size()) - 1;
        a->items = std::move(items);
        return Value::FromArray(a);
      }
      case kRemove: {
        need(1);
        const KeyRef k = RefOf(arg(0));
        const size_t slot = SlotOf(k, HashOf(k, text_));
        if (slot == kNone) ThrowError(kErrElementNotFound);
        Forget();
        Entry& e = entries_[slots_[slot] - 1];
        e.live = false;
        e.key = Value();
        e.value = Value();
        slots_[slot] = kTombstone;
        --count_;
        if (entries_.size() > 32 && count_ < entries_.size() / 2) Compact();
        return Value();
      }
      case kRemoveAll:
        need(0);
        Forget();
        entries_.clear();
        slots_.clear();
        used_slots_ = 0;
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
          entries_.clear();
          slots_.clear();
          used_slots_ = 0;
          return Value();
        }
        return Value::Long(mode_);
      case kKey: {  // d.Key(old) = new
        if (!put) ThrowError(kErrNoSuchMember);
        need(2);
        Value old_key = arg(0), new_key = arg(1);
        const KeyRef ok = RefOf(old_key);
        const size_t old_slot = SlotOf(ok, HashOf(ok, text_));
        if (old_slot == kNone) ThrowError(kErrElementNotFound);
        const KeyRef nk = RefOf(new_key);
        const uint64_t new_hash = HashOf(nk, text_);
        if (SlotOf(nk, new_hash) != kNone) ThrowError(kErrKeyExists);
        const uint32_t pos = slots_[old_slot] - 1;
        Forget();
        slots_[old_slot] = kTombstone;
        entries_[pos].key = new_key;
        entries_[pos].hash = new_hash;
        Place(pos);
        return Value();
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  struct Entry {
    Value key;
    Value value;
    uint64_t hash = 0;
    bool live = true;
  };

  // The index: open addressing over a power-of-two table of entry numbers + 1 (0 an empty
  // slot, kTombstone a removed one), probed linearly from the key's hash, at most half
  // full counting the removed slots.
  static constexpr uint32_t kTombstone = UINT32_MAX;
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The slot that holds the key, or kNone.
  size_t SlotOf(const KeyRef& k, uint64_t hash) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t s = slots_[i];
      if (s == 0) return kNone;
      if (s == kTombstone) continue;
      const Entry& e = entries_[s - 1];
      if (e.hash == hash && SameKey(k, RefOf(e.key), text_)) return i;
    }
  }

  // Puts entry `pos` (its key not in the index) into the first free slot of its probe.
  void Place(uint32_t pos) {
    if ((used_slots_ + 1) * 2 > slots_.size()) {
      Rehash();  // places every live entry, this one too
      return;
    }
    const size_t mask = slots_.size() - 1;
    size_t i = entries_[pos].hash & mask;
    while (slots_[i] != 0 && slots_[i] != kTombstone) i = (i + 1) & mask;
    if (slots_[i] == 0) ++used_slots_;
    slots_[i] = pos + 1;
  }

  // A table for the live entries at most a quarter full, the removed slots dropped.
  void Rehash() {
    size_t size = 16;
    while (size < (count_ + 1) * 4) size *= 2;
    slots_.assign(size, 0);
    used_slots_ = 0;
    const size_t mask = size - 1;
    for (size_t pos = 0; pos < entries_.size(); ++pos) {
      if (!entries_[pos].live) continue;
      size_t i = entries_[pos].hash & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<uint32_t>(pos + 1);
      ++used_slots_;
    }
  }

  // Scripts look the same key up several times in a row (Exists, then read, then write),
  // mostly through one variable: the last key found is remembered, both the entry and the
  // string the script passed. The same string body (kept alive here, so its address cannot
  // come back with other text) is the same key without comparing; else the key is compared
  // with the entry's before anything is hashed.
  Entry* Find(const Value& key) {
    if (last_ != kNone && key.IsString() && last_key_.IsString() &&
        &key.str() == &last_key_.str()) {
      return &entries_[last_];
    }
    const KeyRef k = RefOf(key);
    if (last_ != kNone && SameKey(k, RefOf(entries_[last_].key), text_)) return &entries_[last_];
    const size_t slot = SlotOf(k, HashOf(k, text_));
    if (slot == kNone) return nullptr;
    last_ = slots_[slot] - 1;
    last_key_ = key.IsString() ? key : Value();
    return &entries_[last_];
  }

  Entry* Insert(const Value& key) {
    if (entries_.size() >= kTombstone - 1) ThrowError(kErrOutOfMemory);
    const uint64_t hash = HashOf(RefOf(key), text_);
    entries_.push_back({key, Value(), hash, true});
    ++count_;
    last_ = entries_.size() - 1;
    last_key_ = key.IsString() ? key : Value();
    Place(static_cast<uint32_t>(last_));
    return &entries_.back();
  }

  void Forget() {
    last_ = kNone;
    last_key_ = Value();
  }

  void Compact() {
    Forget();
    std::vector<Entry> kept;
    kept.reserve(count_);
    for (auto& e : entries_) {
      if (e.live) kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
    Rehash();
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;
  size_t used_slots_ = 0;  // slots holding an entry or a tombstone
  size_t last_ = kNone;
  Value last_key_;  // the key the script passed for entry last_
  size_t count_ = 0;
  bool text_ = false;
  int32_t mode_ = 0;
};

}  // namespace

Object* NewDictionary() { return new Dictionary; }

}  // namespace vnt::script
