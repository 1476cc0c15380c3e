#pragma once

#include <string_view>

namespace vnt {

// The "activate window" read action: finds the top-level window whose title is exactly
// `title` and makes it the active window with the keyboard focus. Non-zero when a window
// was found and became active; 0 when none has that title or no X display is available
// (neither is reported).
int ActivateWindowEvent(std::string_view title);

}  // namespace vnt
