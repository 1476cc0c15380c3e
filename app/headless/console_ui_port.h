#pragma once

#include <cstdio>
#include <mutex>

#include "core/ui_port.h"

namespace vnt {

// The headless front end: status lines go to standard output, message boxes become lines on
// standard error and are answered with their default (first) button, OK or Yes, so that an
// unattended run never waits for a person. Control bytes in either are written escaped
// (EscapeControlBytes), never raw to the terminal.
class ConsoleUiPort final : public UiPort {
 public:
  ConsoleUiPort(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}

  void StatusLog(std::string_view line) override;
  void ClearStatusList() override {}
  void SetScanButtons(ScanButtons) override {}
  void SetLabel(UiLabel, std::string_view) override {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;

  // The answer a console message box gives for a style.
  static int DefaultAnswer(unsigned style);

 private:
  std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace vnt
