#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libs/scl/scl_frame.h"
#include "tools/scanner-sim/fault_plan.h"
#include "tools/scanner-sim/pty_line.h"
#include "tools/scanner-sim/scanner_device.h"

namespace vnt::sim {

struct SimOptions {
  std::string link_path;     // where the device appears (a symbolic link to the pty)
  std::string control_path;  // Unix socket of the control channel ("" for none)
  std::string fixture_path;  // stored barcodes at start ("" for none)
  int baud = 0;              // pacing rate; 0 follows the rate the host sets on the line
  int turnaround_ms = 16;    // pause between a request and the start of its answer
  std::vector<std::string> faults;
  std::string id;  // 16 hex digits
  std::string sw_version;
  bool battery_low = false;
  std::string clock;  // device clock at start, YYYY-MM-DDTHH:MM:SS
  int rtc = -1;       // parameter 35 at start (-1: factory value)
};

// The emulator's event loop: the pty line (requests in, paced answers out) and the
// control channel, in one thread.
class SimServer {
 public:
  bool Start(const SimOptions& options, std::string& error);
  // Runs until stopped by a signal or the control channel's QUIT.
  void Run();
  const std::string& slave_path() const { return line_.slave_path(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Segment {
    std::vector<uint8_t> bytes;
    Clock::time_point not_before;
    Clock::duration pause{};  // extra silence before the first byte (a stall)
    size_t hangup_at = SIZE_MAX;
  };
  struct Client {
    int fd;
    std::string input;
  };

  void ReadLine();
  void OnRequest(const scl::Frame& request, Clock::time_point complete);
  // Sends what is due on the line; returns the time of the next byte due.
  Clock::time_point PumpTx();
  Clock::duration ByteTime() const;
  void AcceptClient();
  bool ServeClient(Client& client);  // false when the client is gone
  std::string Command(const std::string& line);

  SimOptions options_;
  PtyLine line_;
  ScannerDevice device_;
  FaultPlan faults_;
  scl::FrameParser parser_;
  Clock::time_point frame_start_{};
  std::deque<Segment> tx_;
  bool front_started_ = false;
  size_t front_sent_ = 0;
  Clock::time_point front_start_{};
  Clock::time_point line_free_{};
  Clock::time_point stuck_since_{};
  int listen_fd_ = -1;
  std::vector<Client> clients_;
  long hangups_ = 0;
  long frames_sent_ = 0;
  bool quit_ = false;
};

}  // namespace vnt::sim
