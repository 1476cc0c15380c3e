#pragma once

#include <string_view>

namespace vnt {

// A text file the program must read or write (log file, debug log, connection file) could
// not be opened: "Can't open file <path>" goes to standard error and the process ends with
// status 1.
[[noreturn]] void ExitCantOpenFile(std::string_view path);

}  // namespace vnt
