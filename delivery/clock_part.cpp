/*
 * Formats the twelve clock parts with its own digit routine and fixed English day names, so the
 * process locale never changes the text. The overload without a moment checks the index and only
 * then reads Now(), then hands the work to the overload that takes a moment.
 */
#include "delivery/clock_part.h"

#include <iterator>

namespace vnt {
namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// A non-negative value as decimal digits, zero-padded to at least width digits.
std::string Digits(int value, int width) {
  // Digits are written least significant first and read back in reverse. For example, Digits(7, 2)
  // fills "7", then pads with "0", and returns "07". Negative values count as 0, and the
  // 15-character cap keeps every write inside buf.
  char buf[16];
  int n = 0;
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 15);
  while (n < width && n < 15) buf[n++] = '0';
  return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

}  // namespace

std::string ClockPart(int n, const LocalTime& t) {
  switch (n) {
    case 0:
      return Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);
    case 1:
      return Digits(t.hour, 2);
    case 2:
      return Digits(t.minute, 2);
    case 3:
      return Digits(t.second, 2);
    case 4:
      return t.hour < 12 ? "AM" : "PM";
    case 5:
      return Digits(t.year, 4);
    case 6:
      return Digits(t.month, 2);
    case 7:
      return Digits(t.day, 2);
    case 8:
      return kDayNames[DayOfWeek(t)];
    case 9:
      return Digits(DayOfWeek(t), 1);
    case 10:
      return Digits(DayOfYear(t) + 1, 3);
    case 11: {
      // Week 1 starts on the year's first Sunday; the days before it are week 0.
      int yday = DayOfYear(t);
      // Example: day 0 falling on a Sunday gives (0+7-0)/7 = 1, while day 0 on a Monday gives
      // (0+7-1)/7 = 0.
      return Digits((yday + 7 - DayOfWeek(t)) / 7, 2);
    }
    default:
      return std::string();
  }
}

std::string ClockPart(int n) {
  // An unknown index returns before the clock is read; the two-argument overload would give the
  // empty string anyway.
  if (n < 0 || n >= kClockPartCount) return std::string();
  return ClockPart(n, Now());
}

}  // namespace vnt
