#pragma once

#include <string_view>

#include "platform/x11/x_display_service.h"

namespace vnt {

// The "activate window" read action: finds the top-level window whose title is exactly
// `title` and makes it the active window with the keyboard focus, on the program's X
// connection (opened when needed, also after its server went away). Non-zero when a window
// was found and became active; 0 when none has that title or no X display is available
// (neither is reported).
int ActivateWindowEvent(XDisplayService& display, std::string_view title);

// The same for a script's AppActivate: the window is found by FindWindowByTitleMatch (exact
// title, else one that begins with it, else one that ends with it, without regard to case).
int ActivateWindowByTitleMatch(XDisplayService& display, std::string_view title);

}  // namespace vnt
