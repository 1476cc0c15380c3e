#include "events/activate_window_event.h"

#include "platform/x11/x_window.h"

namespace vnt {

int ActivateWindowEvent(XDisplayService& display, std::string_view title) {
  // Each request takes the connection on its own, so the wait for the window manager
  // does not hold up the other users of the connection.
  XDisplayService::View api(display);
  if (!api.Connect()) return 0;
  const unsigned long window = FindWindowByTitle(api, title);
  if (window == 0) return 0;
  return ActivateWindow(api, window) ? 1 : 0;
}

int ActivateWindowByTitleMatch(XDisplayService& display, std::string_view title) {
  XDisplayService::View api(display);
  if (!api.Connect()) return 0;
  const unsigned long window = FindWindowByTitleMatch(api, title);
  if (window == 0) return 0;
  return ActivateWindow(api, window) ? 1 : 0;
}

}  // namespace vnt
