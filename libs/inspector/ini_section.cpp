/*
 * Parses one section of an INI text into a case-insensitive key map, skipping comments, blank
 * lines and other sections. Parse fills keys_, and Get lowers its key the same way to look it up.
 */
#include "libs/inspector/ini_section.h"

namespace vnt::inspector {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<IniSection> IniSection::Parse(std::string_view content, std::string_view section) {
  // A UTF-8 byte-order mark is dropped only at the very start of the text.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  const std::string wanted = Lower(TrimBlanks(section));
  std::optional<IniSection> result;
  bool inside = false;
  while (!content.empty()) {
    size_t nl = content.find('\n');
    std::string_view line = content.substr(0, nl);
    content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      line.remove_prefix(1);
      // A header without ']' takes the rest of the line as its name.
      line = line.substr(0, line.find(']'));
      inside = Lower(TrimBlanks(line)) == wanted;
      // The result is created at the first matching header, so an empty section gives an empty
      // IniSection, not nullopt; a repeated section adds to the same map.
      if (inside && !result) result.emplace();
      continue;
    }
    if (!inside) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty()) continue;
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    // `Key = "a b"` gives key "key" and value a b; `"a'` keeps its quotes because the ends differ.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // emplace does not overwrite, so a later duplicate key, even in a repeated section, is
    // ignored.
    result->keys_.emplace(Lower(key), std::string(value));  // keeps the first occurrence
  }
  return result;
}

std::optional<std::string> IniSection::Get(std::string_view key) const {
  auto it = keys_.find(Lower(key));
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vnt::inspector
