#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libs/scl/scl_frame.h"
#include "libs/scl/serial_port.h"
#include "libs/scl/wire_trace.h"

namespace vnt::scl {

// Everything one bulk read brought home.
struct BulkImage {
  int rtc_mode = 0;                           // the device's real-time-clock parameter
  std::vector<std::vector<uint8_t>> packets;  // each packet as stored, byte 0 first
  std::vector<uint8_t> raw;                   // the image as it came over the wire
};

// The host side of the protocol: request/reply exchanges with timeouts and retries, and
// the bulk read. Results are the library's status codes.
class Link {
 public:
  // Before the first transfer the USB adapter's latency timer may hold back the first
  // byte this long.
  static constexpr std::chrono::milliseconds kLatency{16};
  // Time the device may take to start answering a request.
  static constexpr std::chrono::milliseconds kDeviceAllowance{200};

  int Open(const std::string& path, int baud);
  void Close();
  bool IsOpen() const { return port_.IsOpen(); }
  void SetDtr(bool on) { port_.SetDtr(on); }

  void SetRetries(int retries) { retries_ = retries; }
  int Retries() const { return retries_; }
  WireTrace& Trace() { return trace_; }

  // Sends a request and waits for its reply; retried on timeouts, damaged frames and
  // wrong answers. 0 with the reply's payload, or a status code.
  int Transact(uint8_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply);
  // Fetches every stored packet in one bulk transfer, re-asking for damaged blocks.
  int ReadAll(BulkImage& image);

 private:
  struct Timing {
    SteadyTime first_byte_by;
    std::chrono::microseconds gap;
    SteadyTime hard_deadline;
  };
  // Reads and parses frames until on_frame returns true (0), the line stays silent past
  // the timing (-1, or the last framing error seen), or it hangs up (-1, hung_up_ set).
  int Pump(const Timing& timing, const std::function<bool(const Frame&)>& on_frame);
  int Attempt(uint8_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply,
              bool& retryable);
  void Drain();
  std::chrono::microseconds WireTime(size_t bytes) const;

  SerialPort port_;
  FrameParser parser_;
  WireTrace trace_;
  uint8_t sequence_ = 0;
  uint8_t last_sequence_ = 0;  // sequence of the last successful exchange
  int retries_ = 3;
  bool hung_up_ = false;
};

}  // namespace vnt::scl
