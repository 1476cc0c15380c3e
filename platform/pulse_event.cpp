/*
 * Each waiter puts a record that lives on its own stack at the back of a list shared under one
 * mutex; Pulse marks the oldest record released and unlinks it. Waiters sleep on one condition
 * variable, which a pulse wakes, and AwaitWaiters sleeps on another, which each new waiter
 * signals.
 */
#include "platform/pulse_event.h"

namespace vnt {

bool PulseEvent::Pulse() {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) return false;
  waiters_.front()->released = true;
  waiters_.pop_front();
  // Every waiter wakes, but only the one whose record was marked finds its predicate true.
  released_cv_.notify_all();
  return true;
}

void PulseEvent::Wait() {
  WaitUntil({}, false);
}

bool PulseEvent::WaitFor(std::chrono::milliseconds timeout) {
  return WaitUntil(std::chrono::steady_clock::now() + timeout, true);
}

bool PulseEvent::WaitUntil(std::chrono::steady_clock::time_point deadline, bool timed) {
  std::unique_lock lock(mutex_);
  Waiter self;
  waiters_.push_back(&self);
  waiters_cv_.notify_all();
  if (timed) {
    released_cv_.wait_until(lock, deadline, [&] { return self.released; });
  } else {
    released_cv_.wait(lock, [&] { return self.released; });
  }
  // Only a waiter whose time ran out is still listed, and it must unlink itself before its stack
  // record goes away.
  if (!self.released) waiters_.remove(&self);
  return self.released;
}

size_t PulseEvent::Waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

bool PulseEvent::AwaitWaiters(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return waiters_cv_.wait_for(lock, timeout, [&] { return waiters_.size() >= count; });
}

}  // namespace vnt
