#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace vnt::diag {

// Sends trace lines to the debug viewer window on the X display (DISPLAY), as
// diag/trace_protocol.h describes. One connection of its own, opened on first use and
// again after the server went away; safe to use from any thread (lines are sent one at a
// time, in the order of the calls).
class TraceSender {
 public:
  enum class Outcome {
    kNoDisplay,  // no display (DISPLAY unset, or the server cannot be reached)
    kNoViewer,   // no viewer window, or it went away while the line was sent
    kDelivered,  // the viewer answered
    kNoAnswer,   // the viewer did not answer in time; it is skipped from now on
    kSkipped,    // the viewer has not answered an earlier line; nothing was sent
  };

  // `answer_wait`: how long Send waits for the viewer's answer.
  explicit TraceSender(std::chrono::milliseconds answer_wait = std::chrono::seconds(1));
  ~TraceSender();
  TraceSender(const TraceSender&) = delete;
  TraceSender& operator=(const TraceSender&) = delete;

  // Sends `line` (a NUL is added) to the viewer and waits for its answer, at most
  // `answer_wait`. A viewer that lets that time pass is skipped by later calls until its
  // answer arrives after all.
  Outcome Send(std::string_view line);

  // The viewer window, 0 when there is none (or no display).
  uint32_t FindViewer();

 private:
  struct Link;
  bool Connect();
  void Disconnect();
  uint32_t FindViewerLocked();
  // True when `window` exists and carries the viewer's title.
  bool IsViewer(uint32_t window);
  // Takes the events that have arrived; true when the answer to `serial` was among them.
  // `gone` is set when `viewer` was destroyed or named in an error.
  bool TakeEvents(uint32_t viewer, uint32_t serial, bool& gone);

  std::mutex mutex_;
  std::chrono::milliseconds answer_wait_;
  Link* link_ = nullptr;
  std::chrono::steady_clock::time_point next_attempt_{};
  uint32_t serial_ = 0;
  uint32_t viewer_ = 0;  // the viewer found last; checked first by the next search
  uint32_t skipped_viewer_ = 0;
  uint32_t skipped_serial_ = 0;
};

}  // namespace vnt::diag
