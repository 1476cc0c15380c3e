/*
 * Turns fault specs into Fault entries and decides, per call, which of them apply. Each entry
 * counts its own calls in seen. NextFrame advances only the frame kinds, while NextRequestUnknown
 * and NextClearRefused advance only their own kind, so the three counts stay apart.
 * LongPacketLength keeps no count and matches the packet number directly.
 */
#include "tools/scanner-sim/fault_plan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vnt::sim {
namespace {

// A number from 0 to INT_MAX: frame numbers, counts and milliseconds all fit an int, so
// no sum of them overflows.
bool ParseNumber(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // strtol skips leading whitespace and accepts a sign, so " 5" and "+5" pass, but "5x", "-1" and
  // out-of-range values fail.
  out = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && out >= 0 && out <= INT_MAX;
}

}  // namespace

bool FaultPlan::Add(const std::string& spec, std::string& error) {
  // Empty fields count, so that "checksum:1:" is refused rather than read as "checksum:1".
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = spec.find(':', start);
    // When no colon is left, colon - start is still very large, so substr takes the rest:
    // "checksum:1:" splits into "checksum", "1" and "".
    parts.push_back(spec.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    error = "fault spec is <kind>:<k>[:<n>]: " + spec;
    return false;
  }
  static const struct {
    const char* name;
    Kind kind;
    long default_value;
  } kKinds[] = {{"checksum", Kind::kChecksum, 1}, {"drop", Kind::kDrop, 1},
                {"noise", Kind::kNoise, 1},       {"wrongcmd", Kind::kWrongCommand, 1},
                {"stall", Kind::kStall, 2000},    {"hangup", Kind::kHangup, 1},
                {"unknown", Kind::kUnknown, 1},   {"long", Kind::kLong, 1500},
                {"clearfail", Kind::kClearFail, 1}};
  for (const auto& k : kKinds) {
    if (parts[0] != k.name) continue;
    // The defaults are first 0, count 1, value 0 and seen 0, and the spec is kept for Describe.
    Fault fault{k.kind, 0, 1, 0, 0, spec};
    long value = k.default_value;
    // K must be at least 1. An N given as empty or non-numeric is refused rather than defaulted.
    if (!ParseNumber(parts[1], fault.first) || fault.first < 1 ||
        (parts.size() == 3 && !ParseNumber(parts[2], value))) {
      error = "bad number in fault spec: " + spec;
      return false;
    }
    // For stall and long, the third field is a duration or length and the fault covers one frame
    // or packet. For hangup, the third field is ignored.
    if (k.kind == Kind::kStall || k.kind == Kind::kLong) {
      fault.value = value;
      fault.count = 1;
    } else if (k.kind == Kind::kHangup) {
      fault.count = 1;
    } else {
      // "checksum:3:2" covers frames 3 and 4. A count of 0 leaves the fault open-ended.
      fault.count = value;
    }
    if (k.kind == Kind::kLong && (value < 1 || value > 60000)) {
      error = "long packet length must be 1-60000";
      return false;
    }
    faults_.push_back(fault);
    return true;
  }
  error = "unknown fault kind: " + parts[0];
  return false;
}

std::string FaultPlan::Describe() const {
  std::string text;
  // Specs are joined with commas in the order they were added, for example "drop:2,stall:5:100".
  for (const auto& f : faults_) text += (text.empty() ? "" : ",") + f.spec;
  return text.empty() ? "none" : text;
}

bool FaultPlan::Hits(Fault& fault) {
  // seen is raised before the test, so the first call is number 1. With first 3 and count 2, calls
  // 3 and 4 hit, and call 5 fails n < 5.
  long n = ++fault.seen;
  return n >= fault.first && (fault.count == 0 || n < fault.first + fault.count);
}

FaultPlan::FrameFaults FaultPlan::NextFrame() {
  FrameFaults out;
  for (auto& f : faults_) {
    // These kinds are counted by their own calls, so frames sent never advance them.
    if (f.kind == Kind::kUnknown || f.kind == Kind::kLong || f.kind == Kind::kClearFail) continue;
    if (!Hits(f)) continue;
    switch (f.kind) {
      case Kind::kChecksum:
        out.bad_checksum = true;
        break;
      case Kind::kDrop:
        out.drop = true;
        break;
      case Kind::kNoise:
        out.noise = true;
        break;
      case Kind::kWrongCommand:
        out.wrong_command = true;
        break;
      case Kind::kStall:
        // Stall faults that hit the same frame add up their delays, capped at INT_MAX.
        out.stall_ms = static_cast<int>(std::min<long>(out.stall_ms + f.value, INT_MAX));
        break;
      case Kind::kHangup:
        out.hangup = true;
        break;
      default:
        break;
    }
  }
  return out;
}

bool FaultPlan::NextRequestUnknown() {
  bool unknown = false;
  for (auto& f : faults_) {
    // Every fault of the kind is advanced, even after one has already hit, so all counters keep
    // pace with the requests.
    if (f.kind == Kind::kUnknown && Hits(f)) unknown = true;
  }
  return unknown;
}

bool FaultPlan::NextClearRefused() {
  bool refused = false;
  for (auto& f : faults_) {
    if (f.kind == Kind::kClearFail && Hits(f)) refused = true;
  }
  return refused;
}

int FaultPlan::LongPacketLength(int number) const {
  for (const auto& f : faults_) {
    // The first long fault for that packet number wins.
    if (f.kind == Kind::kLong && f.first == number) return static_cast<int>(f.value);
  }
  return -1;
}

}  // namespace vnt::sim
