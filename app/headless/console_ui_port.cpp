#include "app/headless/console_ui_port.h"

#include <string>

#include "resources/ascii_text.h"

namespace vnt {
namespace {

void WriteLine(std::FILE* f, std::string_view text) {
  const std::string line = EscapeControlBytes(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), f);
}

// Multi-line box texts are written as one line each, the caption in brackets first; the
// CR of a CR LF goes, a CR elsewhere is shown escaped like any control byte.
void WriteBoxLines(std::FILE* f, std::string_view caption, std::string_view text) {
  std::string line = "[" + std::string(caption) + "] ";
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    std::string_view part = text.substr(start, nl - start);
    if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    WriteLine(f, line.append(part));
    line = "  ";
    start = nl + 1;
  }
  std::string_view rest = text.substr(start);
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  WriteLine(f, line.append(rest));
}

}  // namespace

// A scanned value may hold any byte; an escape sequence reaching the terminal could retitle
// or clear it, so control bytes are shown escaped (\x1B). Only the display changes.
void ConsoleUiPort::StatusLog(std::string_view line) {
  std::lock_guard lock(mutex_);
  WriteLine(out_, line);
  std::fflush(out_);
}

int ConsoleUiPort::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  std::lock_guard lock(mutex_);
  WriteBoxLines(err_, caption, text);
  std::fflush(err_);
  return DefaultAnswer(style);
}

int ConsoleUiPort::DefaultAnswer(unsigned style) {
  // The first button is the default one, as on a desktop box answered with Enter.
  switch (style & 0xF) {
    case kMbYesNo:
    case kMbYesNoCancel:
      return kIdYes;
    default:
      return kIdOk;
  }
}

}  // namespace vnt
