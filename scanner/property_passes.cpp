/*
 * Runs the properties editor's two passes over the grid rows. The read pass asks the scanner for
 * each row's byte and shows it decoded through the row's tag. The write pass turns each changed
 * row's text back into a byte and sends it. Both check the stop before a row, let window events
 * through between rows and power the scanner down at the end, also after leaving the loop early.
 */
#include "scanner/property_passes.h"

#include <array>
#include <cstdio>

#include "diag/check_point.h"
#include "resources/number_format.h"
#include "scanner/parameter_tag.h"
#include "scanner/status_codes.h"

namespace vnt {

int32_t ReadParameters(PropertyGrid& grid, const SclCaller& scl, UiPort& ui, const PassStop& stop) {
  VNT_CHECK_POINT();
  const int count = grid.Count();
  int32_t status = 0;
  for (int i = 0; i < count && !stop(); ++i) {
    grid.EnsureVisible(i);
    const int number = grid.Number(i);
    const std::string tag = grid.Tag(i);
    char title[32];
    std::snprintf(title, sizeof title, "Reading: %d%%", ReadProgress(i, count));
    grid.SetTitle(title);
    std::array<unsigned char, 9> buffer{};
    // Only buffer[0] is used afterwards; the buffer is zeroed anew for every row.
    status = scl(&CommLibrary::sclGetParam, number, buffer.data(), 1);
    if (status != 0) {
      VNT_CHECK_POINT();
      // In front of the top-most editor window, as a box owned by it would be.
      ui.MessageBox("sclGetParam Failed: " + StatusName(status), "", kMbOk | kMbSetForeground);
      // The failed status stays in `status` and is returned after the power-down; the rows after
      // this one keep what they showed.
      break;
    }
    // An empty tag is decoded as the enable/disable list.
    grid.SetValue(i, DecodeParameter(buffer[0], tag.empty() ? kEnableDisableTag : tag));
    grid.ProcessEvents();
  }
  scl(&CommLibrary::sclPowerDown);
  grid.SetTitle("Scanner Properties: ");
  return status;
}

int WriteParameters(PropertyGrid& grid, const SclCaller& scl, UiPort& ui, const PassStop& stop) {
  VNT_CHECK_POINT();
  // For an empty grid `last` is -1, so no row is visited, but the wake-up and the power-down still
  // run.
  const int last = grid.Count() - 1;
  int failures = 0;
  scl(&CommLibrary::sclWakeUp);
  for (int i = 0; i <= last; ++i) {
    if (!grid.Changed(i)) continue;
    std::array<unsigned char, 9> buffer{};
    const int number = grid.Number(i);
    std::string tag = grid.Tag(i);
    if (tag.empty()) tag = kEnableDisableTag;
    const std::string text = grid.Value(i);
    // The stop is checked only for changed rows, after the row's tag and text are read; unchanged
    // rows never end the pass early.
    if (stop()) break;
    const std::string name = grid.Name(i);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(number));
    std::optional<uint8_t> byte = EncodeParameter(text, tag);
    const std::string details = name + "\r\npropery hex: " + hex + "\r\n" + tag + " = " + text +
                                "\r\nDecoded: " + FormatNumber(byte.value_or(255));
    if (!byte) {
      VNT_CHECK_POINT();
      ++failures;
      ui.MessageBox("SetScannerProperty Failed:\r\n" + details, "changed", kMbOk | kMbSystemModal);
      // A row with no byte skips ProcessEvents as well as the send.
      continue;
    }
    grid.SetTitle("SetProperty: " + name + " = " + text);
    buffer[0] = *byte;
    const int32_t status = scl(&CommLibrary::sclSetParam, number, buffer.data(), 1);
    if (status != 0) {
      VNT_CHECK_POINT();
      ++failures;
      ui.MessageBox("sclSetParam Failed: " + StatusName(status) + "\r\n" + details, "changed",
                    kMbOk | kMbSystemModal);
    }
    grid.ProcessEvents();
  }
  scl(&CommLibrary::sclPowerDown);
  return failures;
}

}  // namespace vnt
