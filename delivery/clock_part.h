#pragma once

#include <string>

#include "platform/clock.h"

namespace vnt {

// Parts of the local date and time as text, always in the classic locale (English day
// names, "AM"/"PM") whatever the process locale is:
//   0 "14:05:09"   1 hour 00-23   2 minute 00-59   3 second 00-59   4 "AM"/"PM"
//   5 year "2005"  6 month 01-12  7 day 01-31      8 "Sunday".."Saturday"
//   9 weekday 0-6 (Sunday 0)      10 day of year 001-366
//   11 week of year 00-53; weeks begin on Sunday, days before the first Sunday are week 00
// Any other index gives the empty string.
inline constexpr int kClockPartCount = 12;

// The part for a given moment.
std::string ClockPart(int n, const LocalTime& t);
// The part for the current moment of the program clock (platform/clock.h Now()).
std::string ClockPart(int n);

}  // namespace vnt
