#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading the crash reports that the crash handler writes (diag/crash_report.h), for the
// tests that crash a process on purpose.
namespace vnt::test {

// The report inside a crashed process's standard error: from "Compilation date: " to the
// closing " ***"; empty when there is none.
inline std::string CrashReportIn(const std::string& err) {
  const size_t begin = err.find("Compilation date: ");
  if (begin == std::string::npos) return {};
  const size_t end = err.find(" ***", begin);
  if (end == std::string::npos) return {};
  return err.substr(begin, end + 4 - begin);
}

inline bool IsDigits(std::string_view text, size_t count) {
  if (text.size() != count || text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Exactly `count` lower-case hex digits.
inline bool IsLowerHex(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The text between `before` and the next `after`, or nothing.
inline std::optional<std::string> Between(const std::string& text, std::string_view before,
                                          std::string_view after) {
  const size_t begin = text.find(before);
  if (begin == std::string::npos) return std::nullopt;
  const size_t from = begin + before.size();
  const size_t end = text.find(after, from);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(from, end - from);
}

// The registers block ("Registers:\r\n" up to "\r\n\r\n") as name and value pairs, when
// every line is "\t<name>:<16 hex digits>" with single blanks between and a line feed at
// the end; nothing when the block is missing or malformed.
inline std::optional<std::vector<std::pair<std::string, std::string>>> CrashRegistersIn(
    const std::string& report) {
  const auto block = Between(report, "Registers:\r\n", "\r\n\r\nLast Check Point: ");
  if (!block || block->empty() || block->back() != '\n') return std::nullopt;
  std::vector<std::pair<std::string, std::string>> registers;
  size_t pos = 0;
  while (pos < block->size()) {
    const size_t end = block->find('\n', pos);
    std::string_view line(block->data() + pos, end - pos);
    pos = end + 1;
    if (line.empty() || line.front() != '\t') return std::nullopt;
    line.remove_prefix(1);
    while (!line.empty()) {
      const size_t blank = line.find(' ');
      std::string_view item = line.substr(0, blank);
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
      const size_t colon = item.find(':');
      if (colon == std::string_view::npos || !IsLowerHex(item.substr(colon + 1), 16)) {
        return std::nullopt;
      }
      registers.emplace_back(std::string(item.substr(0, colon)),
                             std::string(item.substr(colon + 1)));
    }
  }
  return registers;
}

// Whether a file name is a crash file's: "crash-YYYYMMDDTHHMMSSZ-<pid>.txt".
inline bool IsCrashFileName(const std::string& name) {
  if (!name.starts_with("crash-") || !name.ends_with(".txt") || name.size() < 30) return false;
  const std::string_view rest(name.data() + 6, name.size() - 10);
  return IsDigits(rest.substr(0, 8), 8) && rest[8] == 'T' && IsDigits(rest.substr(9, 6), 6) &&
         rest.substr(15, 2) == "Z-" && IsDigits(rest.substr(17), rest.size() - 17);
}

}  // namespace vnt::test
