#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// The connection-string skeleton of a predefined target: the driver and the keys the
// target needs, every user-supplied value empty. Names match exactly (case and blanks
// count); an unknown name gives "". Targets that name the program directory get it with a
// trailing separator.
std::string BuildTargetConnectionString(std::string_view target_name);

// The target names in the order the wizard offers them.
std::vector<std::string> TargetNames();

}  // namespace vnt
