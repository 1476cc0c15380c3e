#pragma once

#include <ctime>
#include <functional>

namespace vnt {

// One moment of local time, broken down.
struct LocalTime {
  int year = 1970;      // four digits
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999
};

// The one clock source of the program. Everything that needs "now" as local date and time
// asks here, so that tests can set the time instead of waiting for it.
LocalTime Now();

// A moment given as seconds since the epoch, in the local time zone.
LocalTime LocalTimeAt(std::time_t seconds, int millisecond = 0);

// Replaces the clock source; an empty function restores the system clock. For tests.
void SetClockSource(std::function<LocalTime()> source);

// Day of the week, 0 = Sunday .. 6 = Saturday, and day of the year, 0 = 1 January.
int DayOfWeek(const LocalTime& t);
int DayOfYear(const LocalTime& t);

}  // namespace vnt
