#include "app/headless/console_ui_port.h"

#include <string>

namespace vnt {
namespace {

// Multi-line box texts are written as one line each, the caption in brackets first.
void WriteBoxLines(std::FILE* f, std::string_view caption, std::string_view text) {
  std::string line = "[" + std::string(caption) + "] ";
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      std::fprintf(f, "%s\n", line.c_str());
      line = "  ";
      continue;
    }
    line += c;
  }
  std::fprintf(f, "%s\n", line.c_str());
}

}  // namespace

void ConsoleUiPort::StatusLog(std::string_view line) {
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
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
