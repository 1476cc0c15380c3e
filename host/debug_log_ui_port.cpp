#include "host/debug_log_ui_port.h"

#include <string>

#include "diag/check_point.h"
#include "diag/trace.h"

namespace vnt {

void DebugLogUiPort::StatusLog(std::string_view line) {
  VNT_CHECK_POINT();
  UiPort& inner = Inner();
  inner.StatusLog(line);
  // Lines of a closed main dialog reach neither the list nor the debug log.
  if (dialog_open_.load() != 1 || !log_.Enabled()) return;
  diag::Trace(line);
  if (!log_.Append(line) && log_.SwitchOff()) {
    inner.StatusLog("Can't open file " + log_.NativeFilePath() +
                    ": the debug log is switched off.");
  }
}

}  // namespace vnt
