#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/sink_outcome.h"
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
  // Hands one record to every enabled sink; the worst of their outcomes.
  std::function<SinkOutcome(const BarcodeRecord&)> deliver;
  // Whether every enabled sink can take a barcode now: empty, or why not (said in the
  // status list). Asked before each barcode, so that a sink known to fail stops the read
  // before the others have taken that barcode.
  std::function<std::string()> not_ready;
  std::function<void()> begin_read;      // before the scanner's data are requested
  std::function<void()> finish_barcode;  // after each barcode has passed every sink
  // The worker's and the download's pauses (empty: a real sleep); tests shorten them.
  std::function<void(std::chrono::milliseconds)> sleep;
  // The pause between powering the scanner down and waking it for the last read retry.
  std::chrono::milliseconds power_cycle_pause{250};

  void Sleep(std::chrono::milliseconds duration) const;
};

// What a download achieved: the status of the read (0, or the scanner's error after the
// retries, or the library's answer for a packet it could not give), the number of
// barcodes the scanner counted, and how many of them, from the first on, every enabled
// sink delivered or kept. Only a download with status 0 and delivered == count may be
// followed by a clear.
struct DownloadResult {
  int32_t status = 0;
  int32_t count = 0;
  int32_t delivered = 0;

  bool Complete() const { return status == 0 && delivered == count; }
};

// The packet buffer: the longest packet the protocol carries, so no packet is ever cut.
inline constexpr int32_t kPacketBufferSize = SCL_MAX_PACKET_SIZE;

// Downloads every stored barcode: pre-read action, the read with its retries, the
// scanner-information lines, then every packet decoded (a packet that cannot be read
// fails the whole read before any barcode is delivered), then one record after the other
// handed to the sinks until one cannot take it, then the post-read action. Failures are
// reported in the status list; the scanner is not cleared here.
DownloadResult Download(const SclCaller& scl, CoreContext& context, const DownloadHooks& hooks);

// Asks the real-time-clock, ASCII and auto-clear parameters (waking the scanner first and
// powering it down after when `wake`), keeping only the auto-clear answer in the worker
// state.
void QueryScannerModes(const SclCaller& scl, CoreContext& context, bool wake);

// Reads the scanner identification into `id`: 18 hex digits, or "ERROR_READ_ID#" after a
// failure (also reported). Returns 1, or 0 after a failure.
int ReadScannerId(const SclCaller& scl, UiPort& ui, std::string& id);

}  // namespace vnt
