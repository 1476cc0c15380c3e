#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "delivery/barcode_record.h"
#include "events/read_event.h"
#include "scanner/scl_caller.h"

namespace vnt {

class CoreContext;
class UiPort;

// The pieces a download hands its work to. The host wires the program's own: the read
// events, the enabled sinks in their order, and the log sink's recompute flag. Tests
// replace them.
struct DownloadHooks {
  std::function<void(ReadMoment)> run_event;
  std::function<void(const BarcodeRecord&)> deliver;
  std::function<void()> begin_read;      // before the scanner's data are requested
  std::function<void()> finish_barcode;  // after each barcode has passed every sink
  // The worker's and the download's pauses (empty: a real sleep); tests shorten them.
  std::function<void(std::chrono::milliseconds)> sleep;
  // The pause between powering the scanner down and waking it for the last read retry.
  std::chrono::milliseconds power_cycle_pause{250};

  void Sleep(std::chrono::milliseconds duration) const;
};

// What a download achieved: the status of the read (0, or the scanner's error after the
// retries) and the number of barcodes the scanner counted.
struct DownloadResult {
  int32_t status = 0;
  int32_t count = 0;
};

// The packet buffer; a longer packet is read only up to here and reported as cut.
inline constexpr int32_t kPacketBufferSize = 1024;

// Downloads every stored barcode: pre-read action, the read with its retries, the
// scanner-information lines, one record per packet handed to the sinks, post-read action.
// Failures are reported in the status list; the scanner is not cleared here.
DownloadResult Download(const SclCaller& scl, CoreContext& context, const DownloadHooks& hooks);

// Asks the real-time-clock, ASCII and auto-clear parameters (waking the scanner first and
// powering it down after when `wake`), keeping only the auto-clear answer in the worker
// state.
void QueryScannerModes(const SclCaller& scl, CoreContext& context, bool wake);

// Reads the scanner identification into `id`: 18 hex digits, or "ERROR_READ_ID#" after a
// failure (also reported). Returns 1, or 0 after a failure.
int ReadScannerId(const SclCaller& scl, UiPort& ui, std::string& id);

}  // namespace vnt
