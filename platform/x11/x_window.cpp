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

// The next code point of valid UTF-8 text at `i`, which moves past it.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra && i + k < s.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The small letter of a capital of the Latin (Basic, Latin-1, Extended-A), Greek and
// Cyrillic alphabets; any other code point unchanged.
char32_t SmallLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return c == 0x130 ? U'i' : (c | 1);
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// Valid UTF-8 text with its capitals made small, for comparing titles without case.
std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf8(out, SmallLetter(NextCodePoint(text, i)));
  return out;
}

}  // namespace

unsigned long FindWindowByTitleMatch(XApi& api, std::string_view title) {
  if (title.empty()) return 0;
  const std::string wanted =
      FoldCase(IsValidUtf8(title) ? std::string(title) : Cp1252ToUtf8(title));
  std::vector<unsigned long> windows = api.ClientList();
  if (windows.empty()) windows = api.TopLevelWindows();
  std::vector<std::pair<unsigned long, std::string>> titled;
  for (unsigned long window : windows) {
    std::optional<std::string> name = api.WindowTitle(window);
    if (!name) continue;
    std::string folded = FoldCase(*name);
    if (folded == wanted) return window;
    titled.emplace_back(window, std::move(folded));
  }
  for (const auto& [window, name] : titled) {
    if (name.starts_with(wanted)) return window;
  }
  for (const auto& [window, name] : titled) {
    if (name.ends_with(wanted)) return window;
  }
  return 0;
}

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
