/*
 * Reads single attributes out of ODBC connection strings and hides password values in any text.
 * Both walk the text by hand and share ValueEnd, so a braced value may hold ';' and '}}'.
 * ConnectionAttribute steps from each '=' to the following ';'. MaskPasswords checks every
 * character for a password key at a key boundary and copies everything else unchanged.
 */
#include "db/connection_string.h"

#include "resources/ascii_text.h"

namespace vnt {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kPasswordKeys[] = {"PASSWORD", "PWD"};

// The sizes are compared first, so upper-case copies are made only for names of equal length.
bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// The end of the value that starts at `start`: after its closing brace when it is braced
// ("}}" is a brace inside it), else at the next ";" or the end of the text.
size_t ValueEnd(std::string_view text, size_t start) {
  if (start < text.size() && text[start] == '{') {
    for (size_t i = start + 1; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      // For "{a}}b};" from 0, the pair at 2 and 3 is skipped and the brace at 5 closes the value,
      // giving 6.
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return i + 1;
    }
    // An unclosed brace makes the rest of the text the value.
    return text.size();
  }
  size_t end = text.find(';', start);
  return end == std::string_view::npos ? text.size() : end;
}

// A key counts only at the start or right after a separator, so "XPWD=" is not taken for PWD=.
bool StartsKey(std::string_view text, size_t at) {
  if (at == 0) return true;
  const char c = text[at - 1];
  return std::string_view(";[({\"' \t\r\n").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> ConnectionAttribute(std::string_view connection_string,
                                               std::string_view key) {
  size_t pos = 0;
  while (pos < connection_string.size()) {
    size_t eq = connection_string.find('=', pos);
    size_t semicolon = connection_string.find(';', pos);
    if (eq == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < eq)) {
      // A piece without "=": no attribute; go on after its ";".
      if (semicolon == std::string_view::npos) break;
      pos = semicolon + 1;
      continue;
    }
    std::string_view name = TrimAscii(connection_string.substr(pos, eq - pos));
    size_t value_start = eq + 1;
    // Blanks are skipped so that ValueEnd sees a leading brace.
    while (value_start < connection_string.size() &&
           (connection_string[value_start] == ' ' || connection_string[value_start] == '\t')) {
      ++value_start;
    }
    size_t end = ValueEnd(connection_string, value_start);
    if (SameKey(name, key)) {
      std::string_view raw = TrimAscii(connection_string.substr(value_start, end - value_start));
      // The outer braces are dropped and each "}}" collapses, so "{a}}b}" yields "a}b".
      if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}') {
        std::string value;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
          value.push_back(raw[i]);
          if (raw[i] == '}' && i + 2 < raw.size() && raw[i + 1] == '}') ++i;
        }
        return value;
      }
      return std::string(raw);
    }
    // The search resumes from the value's end, so a ';' inside braces is never taken as a
    // separator.
    pos = connection_string.find(';', end);
    if (pos == std::string_view::npos) break;
    ++pos;
  }
  // An attribute that is present but empty returns "" instead.
  return std::nullopt;
}

std::string MaskPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t value_start = std::string_view::npos;
    if (StartsKey(text, i)) {
      // A key is taken when '=' follows it, with blanks allowed between them.
      for (std::string_view key : kPasswordKeys) {
        if (i + key.size() > text.size() || !SameKey(text.substr(i, key.size()), key)) continue;
        size_t j = i + key.size();
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < text.size() && text[j] == '=') {
          value_start = j + 1;
          break;
        }
      }
    }
    if (value_start == std::string_view::npos) {
      out.push_back(text[i++]);
      continue;
    }
    // The key, the blanks and the '=' are kept as they are.
    out.append(text.substr(i, value_start - i));
    size_t first = value_start;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    const size_t end = ValueEnd(text, first);
    // When ';' or the end of the text follows '=' directly, no mask is added, so "PWD=;" stays
    // unchanged.
    if (end > value_start) out.append(kMask);
    i = end;
  }
  return out;
}

}  // namespace vnt
