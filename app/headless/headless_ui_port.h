#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "app/headless/console_ui_port.h"
#include "core/ui_port.h"

namespace vnt {

// The headless host's port: the console stands in for an open main dialog. Status lines go
// to standard output, message boxes to standard error (answered with their first button),
// and the worker's request to connect runs the host's Connect. The scan buttons' states are
// kept, so that the console refuses what the dialog would have disabled.
class HeadlessUiPort final : public UiPort {
 public:
  HeadlessUiPort(std::FILE* out, std::FILE* err, std::function<void()> connect)
      : console_(out, err), connect_(std::move(connect)) {}

  void StatusLog(std::string_view line) override { console_.StatusLog(line); }
  void ClearStatusList() override {}
  void SetScanButtons(ScanButtons buttons) override {
    std::lock_guard lock(mutex_);
    buttons_ = buttons;
  }
  // The last states the core set; nothing before the first.
  std::optional<ScanButtons> Buttons() const {
    std::lock_guard lock(mutex_);
    return buttons_;
  }
  void SetLabel(UiLabel, std::string_view) override {}
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    return console_.MessageBox(text, caption, style);
  }
  void RequestConnect() override {
    if (connect_) connect_();
  }

 private:
  ConsoleUiPort console_;
  std::function<void()> connect_;
  mutable std::mutex mutex_;
  std::optional<ScanButtons> buttons_;
};

}  // namespace vnt
