#pragma once

#include <atomic>
#include <cstdint>

#include "core/ui_port.h"
#include "diag/debug_log.h"

namespace vnt {

// The UI port the host puts in front of the front end's. Every call goes on to the front
// end's port; a status line also records a check point and, while the debug log is on and
// the main dialog is open, is sent as a trace line to the debug viewer and appended to the
// debug log. A debug log that cannot be written switches itself off and says so in one
// status line; the program goes on.
class DebugLogUiPort final : public UiPort {
 public:
  DebugLogUiPort(const std::atomic<int32_t>& dialog_open, diag::DebugLog& log)
      : dialog_open_(dialog_open), log_(log) {}

  // The front end's port (nullptr: a silent one). The caller keeps ownership.
  void SetInner(UiPort* port) { inner_.store(port ? port : &silent_); }

  void StatusLog(std::string_view line) override;
  void ClearStatusList() override { Inner().ClearStatusList(); }
  void SetScanButtons(ScanButtons buttons) override { Inner().SetScanButtons(buttons); }
  void SetLabel(UiLabel label, std::string_view text) override { Inner().SetLabel(label, text); }
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override {
    return Inner().MessageBox(text, caption, style);
  }
  void SetMenuItemEnabled(int item, bool enabled) override {
    Inner().SetMenuItemEnabled(item, enabled);
  }
  void RequestConnect() override { Inner().RequestConnect(); }
  bool IsOwnWindow(unsigned long window) override { return Inner().IsOwnWindow(window); }
  void Wait(std::chrono::milliseconds duration) override { Inner().Wait(duration); }

 private:
  UiPort& Inner() const { return *inner_.load(); }

  const std::atomic<int32_t>& dialog_open_;
  diag::DebugLog& log_;
  SilentUiPort silent_;
  std::atomic<UiPort*> inner_{&silent_};
};

}  // namespace vnt
