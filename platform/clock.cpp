/*
 * Supplies local time from the system clock or from a replaceable source held under a mutex, and
 * derives weekday and day of year from a broken-down date. Now copies the source under the lock
 * and calls it after unlocking, so a source may itself call SetClockSource without deadlock.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace vnt {
namespace {

std::mutex g_source_mutex;
std::function<LocalTime()> g_source;

LocalTime SystemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // Seconds and milliseconds come from the same sample, so they cannot straddle a second boundary.
  return LocalTimeAt(
      system_clock::to_time_t(now),
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

LocalTime LocalTimeAt(std::time_t seconds, int millisecond) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = millisecond;
  return t;
}

LocalTime Now() {
  std::function<LocalTime()> source;
  {
    std::lock_guard lock(g_source_mutex);
    source = g_source;
  }
  return source ? source() : SystemNow();
}

void SetClockSource(std::function<LocalTime()> source) {
  std::lock_guard lock(g_source_mutex);
  g_source = std::move(source);
}

int DayOfWeek(const LocalTime& t) {
  // Sakamoto's method on the proleptic Gregorian calendar.
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = t.year - (t.month < 3 ? 1 : 0);
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[(t.month - 1) % 12] + t.day) % 7;
}

int DayOfYear(const LocalTime& t) {
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Example: 1 March 2024 gives 59 + 1 - 1 = 59, then 60 because 2024 is a leap year.
  int days = kBefore[(t.month - 1) % 12] + t.day - 1;
  if (t.month > 2 && IsLeapYear(t.year)) ++days;
  return days;
}

}  // namespace vnt
