#pragma once

#include <chrono>
#include <string_view>

#include "platform/x11/x_api.h"

namespace vnt {

// The top-level window whose title is exactly `title`, 0 when there is none. The windows
// the window manager lists (_NET_CLIENT_LIST) are searched, or the root's children when
// no window manager keeps that list. A title that is not valid UTF-8 is read as
// Windows-1252 text.
unsigned long FindWindowByTitle(XApi& api, std::string_view title);

// The top-level window a title names the way a script's AppActivate finds one: the first
// whose title equals `title`, else the first whose title begins with it, else the first
// whose title ends with it, letters compared without regard to case (Latin, Greek and
// Cyrillic). Searched as FindWindowByTitle does. 0 when none matches, and for an empty
// title, which would otherwise name any window at all.
unsigned long FindWindowByTitleMatch(XApi& api, std::string_view title);

// Brings a window to the front with the keyboard focus: through the window manager when
// one runs, else directly. Waits up to `wait` for the window to become the active one
// and says whether it did.
bool ActivateWindow(XApi& api, unsigned long window,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

}  // namespace vnt
