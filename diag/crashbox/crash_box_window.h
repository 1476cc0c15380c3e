#pragma once

#include <string>

namespace vnt::diag {

// The box's caption.
inline constexpr const char* kCrashBoxCaption = "Unable to Create Crash Report!";

// Shows `report` in a message box with an error icon and an OK button, above other windows,
// until the user closes it (OK, Return, Escape or the window's close button). Returns 0
// when it was closed, 1 when no display could be opened.
int ShowCrashBox(const std::string& report);

}  // namespace vnt::diag
