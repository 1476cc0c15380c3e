#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

namespace vnt {

// An auto-reset event that is only ever pulsed: a pulse releases the one thread that has
// waited longest, if some thread is waiting at that moment, and is lost otherwise. Nothing
// stays signalled, so a pulse sent while the waiter is busy elsewhere never wakes it later.
class PulseEvent {
 public:
  PulseEvent() = default;
  PulseEvent(const PulseEvent&) = delete;
  PulseEvent& operator=(const PulseEvent&) = delete;

  // Releases one waiting thread; returns whether one was waiting.
  bool Pulse();
  // Waits for a pulse without time limit.
  void Wait();
  // Waits at most `timeout`; returns true when a pulse released this thread.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Threads waiting right now.
  size_t Waiters() const;
  // Blocks until at least `count` threads wait, or `timeout` passes (for tests and start-up).
  bool AwaitWaiters(size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Waiter {
    bool released = false;
  };
  bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool timed);

  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  mutable std::condition_variable waiters_cv_;
  std::list<Waiter*> waiters_;  // oldest first
};

}  // namespace vnt
