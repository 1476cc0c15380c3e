/*
 * Holds the process-wide port in an atomic pointer that starts at a port which shows nothing, and
 * falls back to it.
 */
#include "app/ui_port.h"

#include <atomic>

namespace vnt {
namespace {

class SilentUiPort final : public UiPort {
 public:
  void StatusLog(std::string_view) override {}
  void ClearStatusList() override {}
  void SetScanButtons(ScanButtons) override {}
  void SetLabel(UiLabel, std::string_view) override {}
  int MessageBox(std::string_view, std::string_view, unsigned style) override {
    // The low nibble selects the buttons. For example, kMbYesNo | kMbIconQuestion is 0x24, which
    // masks to 4, so the answer is kIdNo.
    return (style & 0xF) == kMbYesNo || (style & 0xF) == kMbYesNoCancel ? kIdNo : kIdOk;
  }
};

SilentUiPort g_silent;
std::atomic<UiPort*> g_port{&g_silent};

}  // namespace

UiPort& Ui() {
  return *g_port.load(std::memory_order_acquire);
}

void SetUi(UiPort* port) {
  g_port.store(port ? port : &g_silent, std::memory_order_release);
}

}  // namespace vnt
