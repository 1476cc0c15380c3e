/*
 * Tests an event that wakes exactly one thread already waiting on it. Pulse returns whether a
 * waiter was released and leaves no signal behind when none was. Waiters queue in arrival order,
 * so the oldest one wakes first. A waiter that times out leaves the queue. AwaitWaiters lets a
 * test wait until a given number of threads are queued, so a pulse is not lost to a race.
 */
#include "platform/pulse_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vnt {
namespace {

using namespace std::chrono_literals;

TEST(PulseEventTest, PulseWithoutWaiterIsLost) {
  PulseEvent event;
  EXPECT_FALSE(event.Pulse());
  // Nothing stayed signalled: a later wait times out.
  EXPECT_FALSE(event.WaitFor(50ms));
}

TEST(PulseEventTest, PulseReleasesAWaitingThread) {
  PulseEvent event;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.Wait();
    woke = true;
  });
  // Without this, Pulse could run before the thread starts waiting and would then be lost.
  ASSERT_TRUE(event.AwaitWaiters(1, 2s));
  EXPECT_TRUE(event.Pulse());
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(event.Waiters(), 0u);
}

// Thread a waits up to 3 s and b only 300 ms. After one pulse, b times out, and first = 1 shows
// that the older waiter, a, was the one released.
TEST(PulseEventTest, OnePulseReleasesOnlyTheOldestOfTwoWaiters) {
  PulseEvent event;
  std::atomic<int> released{0};
  std::atomic<int> first{0};
  std::thread a([&] {
    if (event.WaitFor(3s)) {
      if (released++ == 0) first = 1;
    }
  });
  ASSERT_TRUE(event.AwaitWaiters(1, 2s));
  std::thread b([&] {
    if (event.WaitFor(300ms)) {
      if (released++ == 0) first = 2;
    }
  });
  ASSERT_TRUE(event.AwaitWaiters(2, 2s));
  EXPECT_TRUE(event.Pulse());
  a.join();
  b.join();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(first, 1);
}

TEST(PulseEventTest, TimedOutWaiterLeavesTheQueue) {
  PulseEvent event;
  EXPECT_FALSE(event.WaitFor(10ms));
  // The timed-out waiter has left the queue, so the next Pulse finds nobody to release.
  EXPECT_EQ(event.Waiters(), 0u);
  EXPECT_FALSE(event.Pulse());
}

}  // namespace
}  // namespace vnt
