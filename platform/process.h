#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// Splits a command line into words the way a POSIX shell does, without any expansion:
// blanks, tabs and newlines separate words; single quotes keep everything up to the next
// single quote; double quotes keep everything but let a backslash escape ", \, $, ` and a
// newline; outside quotes a backslash keeps the next character as it is. Returns nothing for
// an unterminated quote or a trailing lone backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// Results of RunProcess that are not exit codes.
inline constexpr int kProcessNotStarted = -1;    // empty or malformed line, or spawn failed
inline constexpr int kProcessStillRunning = -2;  // the wait ended before the process did

// Starts the program named by the first word of `command_line` (searched along PATH), with
// the other words as its arguments, in our environment and current directory, at the
// process's normal priority (also when the calling thread runs raised), without any of our
// descriptors beyond the standard three. A hidden process gets /dev/null as its
// standard streams; a visible one shares ours. Waits up to `wait` (nothing: until it ends)
// and returns its exit code, 128 + the signal number when a signal ended it, or one of the
// two results above. A process that outlives the wait is reaped in the background.
int RunProcess(std::string_view command_line, bool visible,
               std::optional<std::chrono::milliseconds> wait);

}  // namespace vnt
