#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// Rows the properties editor makes room for; rows beyond it are left out.
inline constexpr int kParameterRows = 70;
// The section of the parameter file that lists the rows.
inline constexpr std::string_view kParameterSection = "PROPS";
inline constexpr std::string_view kParameterFileName = "propeng.ini";

// One scanner parameter as the parameter file lists it.
struct ParameterRow {
  std::string name;
  int number = 0;   // the scanner parameter number, 0 to 255
  std::string tag;  // how the byte is shown (scanner/parameter_tag.h)
  std::string description;
};

struct ParameterList {
  std::vector<ParameterRow> rows;
  // One line per row left out, or for a file that gave no rows at all, in words for the
  // status list.
  std::vector<std::string> problems;
};

// Reads the rows of the parameter file: keys Name<n>, Param<n>, Tag<n> and Desc<n> of the
// section, rows from 1 upwards until the first number without a Name key, or exactly rows 1
// to Count when the section has a valid Count (0 to 4096). The file follows the rules of the
// settings files (platform/profile.h). A row is left out, with a line saying why, when its
// name is empty, its Param is missing or no number from 0 to 255, or its tag is a value
// list that is not a '|'-separated list of "value=label" entries with values 0 to 255. Only
// the first `room` good rows are kept. Never fails: a file that cannot be read gives no
// rows and one line.
ParameterList ReadParameterList(const std::string& path, int room = kParameterRows);

// Checks a tag as ReadParameterList does; empty when it is good, else why it is not.
std::string TagProblem(std::string_view tag);

}  // namespace vnt
