#include "app/qt/auto_start_pulses.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace vnt {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  // Kept in a static so that the application stays reachable to the end (no leak report).
  static QApplication* app = qApp ? qApp : new QApplication(argc, argv);
  (void)app;
}

TEST(AutoStartPulsesTest, PulsesAtOnceThenFromEachTimerWithoutHoldingTheEventLoop) {
  EnsureApp();
  QElapsedTimer clock;
  std::vector<qint64> pulses;
  AutoStartPulses auto_start([&] { pulses.push_back(clock.elapsed()); });
  EXPECT_EQ(auto_start.first().objectName(), QStringLiteral("timer2000"));
  EXPECT_EQ(auto_start.second().objectName(), QStringLiteral("timer2100"));

  // A fast ticker shows whether the event loop runs on while the pulses are pending.
  QTimer ticker;
  qint64 last_tick = 0;
  qint64 longest_gap = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_gap = std::max(longest_gap, clock.elapsed() - last_tick);
    last_tick = clock.elapsed();
  });
  clock.start();
  ticker.start(10);
  auto_start.Start();
  EXPECT_LT(clock.elapsed(), 50) << "Start must not wait";
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_TRUE(auto_start.first().isActive());
  EXPECT_TRUE(auto_start.second().isActive());

  ASSERT_TRUE(QTest::qWaitFor([&] { return pulses.size() == 3; }, 5000));
  // A coarse timer may fire up to 5 % early.
  EXPECT_GE(pulses[1], 950);
  EXPECT_LT(pulses[1], 1800);
  EXPECT_GE(pulses[2], 1900);
  EXPECT_FALSE(auto_start.first().isActive());
  EXPECT_FALSE(auto_start.second().isActive());
  EXPECT_LT(longest_gap, 300) << "the event loop stalled";

  // One-shot: nothing more comes.
  QTest::qWait(1200);
  EXPECT_EQ(pulses.size(), 3u);
}

TEST(AutoStartPulsesTest, StopCancelsThePendingPulses) {
  EnsureApp();
  int pulses = 0;
  AutoStartPulses auto_start([&] { ++pulses; });
  auto_start.Start();
  QTest::qWait(200);
  auto_start.Stop();
  QTest::qWait(2200);
  EXPECT_EQ(pulses, 1);
}

}  // namespace
}  // namespace vnt
