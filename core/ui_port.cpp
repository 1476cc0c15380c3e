/*
 * Gives every port a sleeping Wait, and gives the silent port its fixed answers.
 */
#include "core/ui_port.h"

#include <thread>

namespace vnt {

void UiPort::Wait(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

int SilentUiPort::MessageBox(std::string_view, std::string_view, unsigned style) {
  // Only the low four bits pick the buttons, so 0x24 (Yes/No with a question icon) gives kIdNo.
  return (style & 0xF) == kMbYesNo || (style & 0xF) == kMbYesNoCancel ? kIdNo : kIdOk;
}

}  // namespace vnt
