#include "events/activate_window_event.h"

#include <memory>
#include <mutex>

#include "platform/x11/x_api.h"
#include "platform/x11/x_window.h"

namespace vnt {
namespace {

std::mutex g_mutex;
std::unique_ptr<XApi> g_display;

}  // namespace

int ActivateWindowEvent(std::string_view title) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_display && !g_display->Alive()) g_display.reset();  // the server went away
  if (!g_display) g_display = OpenXDisplay();
  if (!g_display) return 0;
  const unsigned long window = FindWindowByTitle(*g_display, title);
  if (window == 0) return 0;
  return ActivateWindow(*g_display, window) ? 1 : 0;
}

}  // namespace vnt
