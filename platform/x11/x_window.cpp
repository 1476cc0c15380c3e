#include "platform/x11/x_window.h"

#include <string>
#include <thread>

#include "platform/x11/keysym_table.h"

namespace vnt {
namespace {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= s.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

unsigned long FindWindowByTitle(XApi& api, std::string_view title) {
  const std::string wanted = IsValidUtf8(title) ? std::string(title) : Cp1252ToUtf8(title);
  std::vector<unsigned long> windows = api.ClientList();
  if (windows.empty()) windows = api.TopLevelWindows();
  for (unsigned long window : windows) {
    const std::optional<std::string> name = api.WindowTitle(window);
    if (name && *name == wanted) return window;
  }
  return 0;
}

bool ActivateWindow(XApi& api, unsigned long window, std::chrono::milliseconds wait) {
  if (window == 0) return false;
  if (api.HasWindowManager()) {
    api.RequestActivation(window);
  } else {
    api.RaiseAndFocus(window);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (api.ActiveWindow() != window) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vnt
