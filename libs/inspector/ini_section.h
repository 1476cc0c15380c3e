#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vnt::inspector {

// The keys of one section of an INI text, read by the same rules as the program's
// settings files: section and key names compare without regard to ASCII case; blanks and
// tabs around keys and values are dropped and one pair of matching surrounding quotes is
// removed from a value; lines starting with ';' are comments; the first occurrence of a
// key wins, also across repeated sections; CRLF and LF both read; a UTF-8 byte-order mark
// is ignored.
class IniSection {
 public:
  // nullopt when the text has no such section.
  static std::optional<IniSection> Parse(std::string_view content, std::string_view section);

  // The value of a key (any letter case); nullopt when absent.
  std::optional<std::string> Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Get(key).has_value(); }

 private:
  std::map<std::string, std::string> keys_;  // lower-case key -> value
};

}  // namespace vnt::inspector
