/*
 * Expands "$" variables in file and folder names from one clock reading, and creates folder paths
 * one level at a time. ExpandName walks kVariables in order and hands each name it finds to
 * ReplaceAll with the matching ClockPart, then in folder mode fixes the trailing separator.
 * CreateFolderPath turns "\" into "/" and checks or creates every prefix that ends in a separator
 * before it does the whole path.
 */
#include "delivery/generic_name.h"

#include <sys/stat.h>

#include <cerrno>

#include "delivery/clock_part.h"

namespace vnt {
namespace {

struct GenericVariable {
  std::string_view name;
  int clock_part;
};

// Order matters: a name that begins another name is replaced after it.
constexpr GenericVariable kVariables[] = {
    {"$YEARDAY", 10}, {"$YEAR", 5},   {"$MONTH", 6},  {"$DAYNAME", 8}, {"$DAY", 7},   {"$HOUR", 1},
    {"$AM_PM", 4},    {"$MINUTE", 2}, {"$SECOND", 3}, {"$WEEKDAY", 9}, {"$WEEK", 11},
};

// Builds the result in a new string and resumes each search after the replaced name in the
// original text, so this call never searches an inserted value again; with no match the text is
// left untouched.
void ReplaceAll(std::string& text, std::string_view name, const std::string& value) {
  size_t p = text.find(name);
  if (p == std::string::npos) return;
  std::string out;
  size_t from = 0;
  for (; p != std::string::npos; p = text.find(name, from)) {
    out.append(text, from, p - from);
    out += value;
    from = p + name.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool MakeFolder(const std::string& path) {
  // A folder another process created meanwhile is as good as one we created.
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

std::string ExpandName(std::string_view text, int folder_flag, const LocalTime& t) {
  std::string out(text);
  if (out.find('$') != std::string::npos) {
    for (const GenericVariable& variable : kVariables) {
      if (out.find(variable.name) != std::string::npos) {
        ReplaceAll(out, variable.name, ClockPart(variable.clock_part, t));
      }
    }
  }
  if (folder_flag == 1) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Example: "LOG  " becomes "LOG\", "LOG/" stays as it is, and an empty text becomes "\".
    if (out.empty() || !IsSeparator(out.back())) out += '\\';
  }
  return out;
}

std::string ExpandName(std::string_view text, int folder_flag) {
  return ExpandName(text, folder_flag,
                    text.find('$') != std::string_view::npos ? Now() : LocalTime{});
}

int CreateFolderPath(std::string_view path_text) {
  // Both separators separate; the file system knows only "/".
  std::string path(path_text);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // For "a\b\c" (now "a/b/c") the prefixes "a/" and "a/b/" are made first, then the whole path;
  // the first failure returns 0 at once.
  for (size_t p = 0; p < path.size(); ++p) {
    if (!IsSeparator(path[p])) continue;
    std::string prefix(path.substr(0, p + 1));
    if (!Exists(prefix) && !MakeFolder(prefix)) return 0;
  }
  if (path.empty()) return 0;
  return Exists(path) || MakeFolder(path) ? 1 : 0;
}

}  // namespace vnt
