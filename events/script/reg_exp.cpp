/*
 * Implements the script RegExp object on top of PCRE2. RegExp holds the pattern and three flags,
 * compiles them only when a search needs them, and discards the compiled code whenever any of them
 * is assigned. Test, Execute and Replace all go through Search, which records each match's text,
 * byte offset and capture groups, with a group that took no part stored as nullopt. Execute wraps
 * these records in a Matches collection of Match objects, each of which hands out a SubMatches
 * view of its groups. Replace copies the text between matches and expands the replacement for each
 * match through Substitute.
 */
#include "events/script/reg_exp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "events/script/interpreter.h"
#include "events/script/script_error.h"

namespace vnt::script {
namespace {

// Bounds the work of one match so that a pathological pattern ends with an error instead of
// running for ever (the script's own timeout is only checked between statements).
constexpr uint32_t kMatchLimit = 50'000'000;

// first_index is a byte offset into the searched string, and groups has one entry per capture
// group of the pattern.
struct MatchInfo {
  std::string value;
  int32_t first_index = 0;
  std::vector<std::optional<std::string>> groups;
};

class SubMatches : public Object {
 public:
  explicit SubMatches(std::vector<std::optional<std::string>> groups) : groups_(std::move(groups)) {}
  std::string TypeName() const override { return "ISubMatches"; }
  int FindMember(std::string_view lower) const override {
    if (lower == "item") return kDefaultMember;
    if (lower == "count") return 1;
    return kUnknownMember;
  }
  const void* Family() const override { return &kFamily; }
  // Indexes are zero-based, so pattern group 1 is item 0. An index outside 0 to Count-1 raises an
  // invalid-call error.
  Value Invoke(Runtime&, int member, int, std::span<Value> args) override {
    if (member == 1) return Value::Long(static_cast<int32_t>(groups_.size()));
    if (args.size() != 1) ThrowError(kErrWrongArgCount);
    int32_t i = ToLong(args[0].Deref());
    if (i < 0 || i >= static_cast<int32_t>(groups_.size())) ThrowError(kErrInvalidCall);
    return Item(static_cast<size_t>(i));
  }
  bool Enumerate(std::vector<Value>* out) override {
    for (size_t i = 0; i < groups_.size(); ++i) out->push_back(Item(i));
    return true;
  }

 private:
  Value Item(size_t i) const {
    // A group that took no part in the match yields an empty Value rather than an empty string.
    return groups_[i] ? Value::String(*groups_[i]) : Value();
  }
  static const char kFamily;
  std::vector<std::optional<std::string>> groups_;
};
// Family returns this constant's address, which is distinct for each class here.
const char SubMatches::kFamily = 0;

class Match : public Object {
 public:
  explicit Match(MatchInfo info) : info_(std::move(info)) {}
  std::string TypeName() const override { return "IMatch2"; }
  int FindMember(std::string_view lower) const override {
    if (lower == "value") return kDefaultMember;
    if (lower == "firstindex") return 1;
    if (lower == "length") return 2;
    if (lower == "submatches") return 3;
    return kUnknownMember;
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override {
    // Every member is read-only, and assigning to any of them raises no-such-member.
    if (kind & (kInvokeLet | kInvokeSet)) ThrowError(kErrNoSuchMember);
    // An indexed SubMatches call is served by a temporary holding a copy of the groups. This way
    // m.SubMatches(0) needs no collection object handed back to the script.
    if (member == 3 && !args.empty()) {  // m.SubMatches(i)
      SubMatches sub(info_.groups);
      return sub.Invoke(rt, kDefaultMember, kind, args);
    }
    if (!args.empty()) ThrowError(kErrWrongArgCount);
    switch (member) {
      case kDefaultMember: return Value::String(info_.value);
      case 1: return Value::Long(info_.first_index);
      // Length counts the bytes of the matched text.
      case 2: return Value::Long(static_cast<int32_t>(info_.value.size()));
      default: return Value::FromObject(new SubMatches(info_.groups));
    }
  }

 private:
  static const char kFamily;
  MatchInfo info_;
};
const char Match::kFamily = 0;

class Matches : public Object {
 public:
  explicit Matches(std::vector<MatchInfo> items) {
    // Each Match is built once here, so Item and enumeration hand out these same Values.
    for (auto& m : items) items_.push_back(Value::FromObject(new Match(std::move(m))));
  }
  std::string TypeName() const override { return "IMatchCollection2"; }
  int FindMember(std::string_view lower) const override {
    if (lower == "item") return kDefaultMember;
    if (lower == "count") return 1;
    return kUnknownMember;
  }
  const void* Family() const override { return &kFamily; }
  Value Invoke(Runtime&, int member, int, std::span<Value> args) override {
    if (member == 1) return Value::Long(static_cast<int32_t>(items_.size()));
    if (args.size() != 1) ThrowError(kErrWrongArgCount);
    int32_t i = ToLong(args[0].Deref());
    if (i < 0 || i >= static_cast<int32_t>(items_.size())) ThrowError(kErrInvalidCall);
    return items_[static_cast<size_t>(i)];
  }
  bool Enumerate(std::vector<Value>* out) override {
    *out = items_;
    return true;
  }

 private:
  static const char kFamily;
  std::vector<Value> items_;
};
const char Matches::kFamily = 0;

enum Member { kPattern = 1, kIgnoreCase, kGlobal, kMultiline, kTest, kReplace, kExecute };
const MemberTable kMembers = {{"pattern", kPattern}, {"ignorecase", kIgnoreCase},
                              {"global", kGlobal},   {"multiline", kMultiline},
                              {"test", kTest},       {"replace", kReplace},
                              {"execute", kExecute}};

class RegExp : public Object {
 public:
  ~RegExp() override { Free(); }
  std::string TypeName() const override { return "IRegExp2"; }
  int FindMember(std::string_view lower) const override { return kMembers.Find(lower); }
  const void* Family() const override { return &kFamily; }

  Value Invoke(Runtime&, int member, int kind, std::span<Value> args) override {
    // put is set for a property assignment, whose new value is the last argument.
    bool put = kind & (kInvokeLet | kInvokeSet);
    auto flag = [&](bool& field) {
      if (put) {
        field = ToBool(args.back().Deref());
        // Freeing the compiled code makes the next search compile again with the new setting.
        Free();
        return Value();
      }
      return Value::Boolean(field);
    };
    switch (member) {
      case kPattern:
        if (put) {
          pattern_ = ToStr(args.back().Deref());
          Free();
          return Value();
        }
        return Value::String(pattern_);
      case kIgnoreCase: return flag(ignore_case_);
      case kGlobal: return flag(global_);
      case kMultiline: return flag(multiline_);
      case kTest: {
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        std::string s = ToConcatText(args[0].Deref());
        std::vector<MatchInfo> found;
        // Test looks only for the first match, whatever Global is.
        Search(s, false, &found);
        return Value::Boolean(!found.empty());
      }
      case kExecute: {
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        std::string s = ToConcatText(args[0].Deref());
        std::vector<MatchInfo> found;
        // Global decides whether every match or only the first is collected.
        Search(s, global_, &found);
        return Value::FromObject(new Matches(std::move(found)));
      }
      case kReplace: {
        if (args.size() != 2) ThrowError(kErrWrongArgCount);
        std::string s = ToConcatText(args[0].Deref());
        std::string with = ToConcatText(args[1].Deref());
        std::vector<MatchInfo> found;
        Search(s, global_, &found);
        std::string out;
        size_t pos = 0;
        for (const MatchInfo& m : found) {
          // Example: s "a1b2", pattern "\d", Global on, replacement "<$&>". Matches start at 1 and
          // 3, and out grows "a", "<1>", "b", "<2>", then the empty tail, giving "a<1>b<2>".
          out.append(s, pos, static_cast<size_t>(m.first_index) - pos);
          Substitute(with, m, s, &out);
          pos = static_cast<size_t>(m.first_index) + m.value.size();
        }
        out.append(s, pos, std::string::npos);
        return Value::String(std::move(out));
      }
      default: ThrowError(kErrNoSuchMember);
    }
  }

 private:
  static const char kFamily;

  void Free() {
    if (code_) pcre2_code_free(code_);
    code_ = nullptr;
  }

  pcre2_code* Compiled() {
    if (code_) return code_;
    uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX;
    if (ignore_case_) options |= PCRE2_CASELESS;
    if (multiline_) options = (options & ~PCRE2_DOLLAR_ENDONLY) | PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options,
                          &error, &offset, nullptr);
    // code_ stays null after a failed compile, so the next use tries again and raises the same
    // error.
    if (!code_) ThrowError(kErrRegexSyntax);
    return code_;
  }

  void Search(const std::string& s, bool all, std::vector<MatchInfo>* out) {
    pcre2_code* code = Compiled();
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
    std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> ctx(
        pcre2_match_context_create(nullptr), pcre2_match_context_free);
    if (!md || !ctx) ThrowError(kErrOutOfMemory);
    // Any negative result other than no-match, including exceeding this limit, is raised as
    // out-of-memory below.
    pcre2_set_match_limit(ctx.get(), kMatchLimit);
    size_t start = 0;
    // Using <= lets an empty match be found at the very end of the string.
    while (start <= s.size()) {
      int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), start, 0,
                           md.get(), ctx.get());
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) ThrowError(kErrOutOfMemory);
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
      uint32_t pairs = pcre2_get_ovector_count(md.get());
      MatchInfo m;
      m.first_index = static_cast<int32_t>(ov[0]);
      m.value = s.substr(ov[0], ov[1] - ov[0]);
      uint32_t groups = 0;
      // The capture count comes from the pattern, so groups gets an entry for every group even
      // where the ovector holds fewer pairs.
      pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
      for (uint32_t g = 1; g <= groups; ++g) {
        if (g < pairs && ov[2 * g] != PCRE2_UNSET)
          m.groups.emplace_back(s.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        else
          m.groups.emplace_back(std::nullopt);
      }
      size_t end = ov[1];
      out->push_back(std::move(m));
      if (!all) break;
      // Example: pattern "x*" on "ab" matches empty at 0, 1 and 2, moving one byte each time.
      // start then becomes 3, which passes the end and stops the loop with three matches.
      start = end > ov[0] ? end : end + 1;  // an empty match moves on by one character
    }
  }

  // $1..$99, $&, $`, $', $$ in a replacement text.
  static void Substitute(const std::string& with, const MatchInfo& m, const std::string& s,
                         std::string* out) {
    for (size_t i = 0; i < with.size(); ++i) {
      char c = with[i];
      // A '$' as the last character is copied literally, as is a '$' followed by any character not
      // handled below.
      if (c != '$' || i + 1 >= with.size()) {
        *out += c;
        continue;
      }
      char n = with[i + 1];
      if (n == '$') {
        *out += '$';
        ++i;
      } else if (n == '&') {
        *out += m.value;
        ++i;
      } else if (n == '`') {
        out->append(s, 0, static_cast<size_t>(m.first_index));
        ++i;
      } else if (n == '\'') {
        out->append(s, static_cast<size_t>(m.first_index) + m.value.size(), std::string::npos);
        ++i;
      } else if (n >= '0' && n <= '9') {
        size_t group = static_cast<size_t>(n - '0');
        size_t used = 1;
        // A second digit is used only if the two digits name an existing group. With three groups,
        // "$12" gives group 1 followed by a literal "2", and "$0" is copied as is.
        if (i + 2 < with.size() && with[i + 2] >= '0' && with[i + 2] <= '9') {
          size_t two = group * 10 + static_cast<size_t>(with[i + 2] - '0');
          if (two >= 1 && two <= m.groups.size()) group = two, used = 2;
        }
        if (group >= 1 && group <= m.groups.size()) {
          // A group that took no part adds nothing, but its digits are still consumed.
          if (m.groups[group - 1]) *out += *m.groups[group - 1];
          i += used;
        } else {
          *out += c;
        }
      } else {
        *out += c;
      }
    }
  }

  std::string pattern_;
  bool ignore_case_ = false;
  bool global_ = false;
  bool multiline_ = false;
  pcre2_code* code_ = nullptr;
};
const char RegExp::kFamily = 0;

}  // namespace

// Returns a new object with an empty pattern and all flags off. It compiles nothing until its
// first search.
Object* NewRegExp() { return new RegExp; }

}  // namespace vnt::script
