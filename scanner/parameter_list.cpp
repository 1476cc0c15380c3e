/*
 * Reads the scanner parameter list from one section of a profile file into rows for an editor,
 * checking each row and collecting a readable problem line for every row it drops. Rows are keyed
 * name<n>, param<n>, tag<n> and desc<n>. An optional count entry decides whether gaps are skipped
 * or end the list. TagProblem checks a row's value list on its own and is also public.
 */
#include "scanner/parameter_list.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/profile.h"
#include "resources/ascii_text.h"
#include "scanner/parameter_tag.h"

namespace vnt {
namespace {

// This bounds the row loop even when no valid count is given.
constexpr int kMaxRows = 4096;

// Accepts an optional sign followed by digits and nothing else, after trimming. For example, " 42
// " gives 42, while "4x", "+" and "" give nothing. The 12-character limit keeps strtol well inside
// long before the range check.
std::optional<int> WholeNumber(std::string_view text, long low, long high) {
  const std::string value(TrimAscii(text));
  if (value.empty()) return std::nullopt;
  size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (i == value.size() || value.size() > 12) return std::nullopt;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
  }
  const long number = std::strtol(value.c_str(), nullptr, 10);
  if (number < low || number > high) return std::nullopt;
  return static_cast<int>(number);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

std::string TagProblem(std::string_view tag) {
  const std::string_view trimmed = TrimAscii(tag);
  // An empty tag or a number tag needs no value list, so either one is accepted.
  if (trimmed.empty() || IsNumberTag(trimmed)) return {};
  if (trimmed.find('|') == std::string_view::npos) {
    return "the value list " + Quoted(trimmed) + " has a single entry and no '|'";
  }
  // Entries are taken from 1 until TagEntry gives an empty one. Each entry must be value=label
  // with a value from 0 to 255 and a non-empty label, so "1=On" passes and "=On" or "300=On" fail.
  for (int k = 1;; ++k) {
    const std::string_view entry = TagEntry(trimmed, k);
    if (entry.empty()) break;
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos || !WholeNumber(entry.substr(0, equals), 0, 255) ||
        entry.substr(equals + 1).empty()) {
      return "the value list entry " + Quoted(entry) + " is not value=label with a value 0 to 255";
    }
  }
  return {};
}

ParameterList ReadParameterList(const std::string& path, int room) {
  ParameterList list;
  struct stat st {};
  // A missing file is reported and the list comes back without rows.
  if (stat(path.c_str(), &st) != 0) {
    list.problems.push_back("The parameter list " + path + " was not found.");
    return list;
  }
  if (std::optional<std::string> problem = ProfileFileProblem(path, kParameterSection)) {
    list.problems.push_back("The parameter list " + path + " " + *problem + ".");
    return list;
  }
  std::optional<std::map<std::string, std::string>> section =
      ProfileReadSection(path, kParameterSection);
  // A section needs a name1 or a count entry; otherwise it counts as having no rows.
  if (!section || (!section->contains("name1") && !section->contains("count"))) {
    list.problems.push_back("The parameter list " + path + " has no rows in section [" +
                            std::string(kParameterSection) + "].");
    return list;
  }
  auto key = [&](std::string_view name, int n) -> std::optional<std::string> {
    auto it = section->find(std::string(name) + std::to_string(n));
    if (it == section->end()) return std::nullopt;
    return it->second;
  };
  std::optional<int> count;
  if (auto it = section->find("count"); it != section->end()) {
    const std::string& text = it->second;
    // An invalid count is reported and treated as absent, so the loop stops at the first row with
    // no name.
    count = WholeNumber(text, 0, kMaxRows);
    if (!count) {
      list.problems.push_back("The parameter list's Count " + Quoted(text) +
                              " is no number from 0 to 4096; rows are read up to the first "
                              "without a name.");
    }
  }
  const std::string where = "The parameter list's row ";
  int left_out_for_room = 0;
  int without_name = 0;
  // With a count, rows 1 to count are read and any gaps are counted and reported once. Without a
  // count, the first missing name ends the list.
  for (int n = 1; n <= kMaxRows && (!count || n <= *count); ++n) {
    std::optional<std::string> name = key("name", n);
    if (!name) {
      if (!count) break;
      ++without_name;
      continue;
    }
    const std::string row_text = where + std::to_string(n) + " (" + *name + ") was left out: ";
    if (TrimAscii(*name).empty()) {
      list.problems.push_back(where + std::to_string(n) + " was left out: its name is empty.");
      continue;
    }
    std::optional<std::string> param = key("param", n);
    // A missing param and an out-of-range param are reported with different wording.
    std::optional<int> number = param ? WholeNumber(*param, 0, 255) : std::nullopt;
    if (!number) {
      list.problems.push_back(row_text + (param ? "its parameter number " + Quoted(*param) +
                                                      " is no number from 0 to 255."
                                                : "it has no parameter number."));
      continue;
    }
    std::string tag = key("tag", n).value_or("");
    if (std::string problem = TagProblem(tag); !problem.empty()) {
      list.problems.push_back(row_text + problem + ".");
      continue;
    }
    // Rows beyond the editor's room are still checked first, so their problems are reported; the
    // rows that pass are only counted as left out.
    if (static_cast<int>(list.rows.size()) >= room) {
      ++left_out_for_room;
      continue;
    }
    // desc is optional and defaults to empty.
    list.rows.push_back(ParameterRow{*name, *number, std::move(tag), key("desc", n).value_or("")});
  }
  if (without_name > 0) {
    list.problems.push_back("The parameter list's Count names " + std::to_string(without_name) +
                            " row(s) without a Name; they were left out.");
  }
  if (left_out_for_room > 0) {
    list.problems.push_back("The parameter list has more rows than the editor's " +
                            std::to_string(room) + "; " + std::to_string(left_out_for_room) +
                            " were left out.");
  }
  return list;
}

}  // namespace vnt
