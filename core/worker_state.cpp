/*
 * Carries commands from the interface thread to the worker through the wake pulse. It cuts the
 * worker's timed waits short through a counter, the request flags and one condition variable.
 */
#include "core/worker_state.h"

namespace vnt {

bool WorkerState::Signal(int32_t cmd) {
  command.store(cmd);
  return wake.Pulse();
}

void WorkerState::RequestStop() {
  stop_request.store(1);
  Nudge();
}

void WorkerState::RequestExit() {
  exit_request.store(1);
  Nudge();
}

void WorkerState::Nudge() {
  std::lock_guard lock(nap_mutex_);
  ++nudges_;
  nap_cv_.notify_all();
}

void WorkerState::Nap(std::chrono::milliseconds duration) {
  std::unique_lock lock(nap_mutex_);
  // A nudge that arrives during the wait changes the counter from this snapshot and ends the wait.
  const uint64_t seen = nudges_;
  nap_cv_.wait_for(lock, duration, [&] {
    return nudges_ != seen || stop_request.load() != 0 || exit_request.load() != 0;
  });
}

int32_t WorkerState::AwaitFinished(int32_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(nap_mutex_);
  nap_cv_.wait_for(lock, timeout, [&] { return finished.load() != seen; });
  return finished.load();
}

}  // namespace vnt
