#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/ui_port.h"
#include "scanner/scl_caller.h"

namespace vnt {

// The rows of the properties editor as the passes see them: one row per scanner parameter,
// its number as user data, its tag, name, shown value and changed flag. Rows are addressed
// by index from 0.
class PropertyGrid {
 public:
  virtual ~PropertyGrid() = default;
  virtual int Count() = 0;
  virtual int Number(int row) = 0;
  virtual std::string Tag(int row) = 0;
  virtual std::string Name(int row) = 0;
  virtual std::string Value(int row) = 0;
  virtual bool Changed(int row) = 0;
  virtual void SetValue(int row, const std::string& value) = 0;
  // Scrolls the row into view.
  virtual void EnsureVisible(int row) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Lets pending window events (a press of Cancel) arrive between two rows.
  virtual void ProcessEvents() {}
};

// What ends a pass before its last row: the editor's own stop flag (Cancel, the window
// closed) or the program's long-operation abort (exit). Checked before every row.
struct PassStop {
  const std::atomic<int32_t>& stop;
  const std::atomic<int32_t>& abort;
  bool operator()() const { return stop.load() != 0 || abort.load() != 0; }
};

// Reads every row's byte from the scanner (sclGetParam) and shows it decoded, with the
// title "Reading: p%" as it goes. The first refused read is reported in a box ("sclGetParam
// Failed: " and the status name) and ends the loop; the rows after it keep what they
// showed. Then the scanner is powered down and the title becomes "Scanner Properties: ".
// Returns 0, or the status of the refused read.
int32_t ReadParameters(PropertyGrid& grid, const SclCaller& scl, UiPort& ui, const PassStop& stop);

// Writes the byte of every changed row (sclSetParam) after waking the scanner, with the title
// "SetProperty: name = value" for each, then powers the scanner down. A row whose text
// stands for no byte is reported and nothing is sent for it; a refused write is reported
// with the status name, the parameter number in hexadecimal and the byte; both go on with
// the next row. Returns the number of rows that could not be written.
int WriteParameters(PropertyGrid& grid, const SclCaller& scl, UiPort& ui, const PassStop& stop);

}  // namespace vnt
