/*
 * Converts scanner clock times between the broken-down DeviceTime, the packed 4-byte stamp and
 * text, with one range check shared by decoding and parsing. Encoding trusts its input, while
 * DecodeTimeStamp and ParseDeviceTime validate first and leave `out` untouched on failure.
 */
#include "libs/scl/time_stamp.h"

#include <cstdio>

namespace vnt::scl {
namespace {

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2000 is a leap year (divisible by 400). Only February changes. `month`
  // must already be 1..12 because it indexes the table.
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

}  // namespace

bool IsValidDeviceTime(const DeviceTime& t) {
  // 2000..2063 is what the 6-bit year field holds (0..63). The month is checked before DaysInMonth
  // uses it as an index.
  if (t.year < 2000 || t.year > 2063 || t.month < 1 || t.month > 12) return false;
  if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
         t.second < 60;
}

void EncodeTimeStamp(const DeviceTime& t, uint8_t out[4]) {
  // Fields are not masked, so an out-of-range value spills into its neighbour. Example: 2024-03-15
  // 10:30:45 packs to 0x60DEA7AD, bytes 60 DE A7 AD.
  uint32_t v = static_cast<uint32_t>(t.year - 2000) << 26 | static_cast<uint32_t>(t.month) << 22 |
               static_cast<uint32_t>(t.day) << 17 | static_cast<uint32_t>(t.hour) << 12 |
               static_cast<uint32_t>(t.minute) << 6 | static_cast<uint32_t>(t.second);
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

bool DecodeTimeStamp(const uint8_t stamp[4], DeviceTime& out) {
  uint32_t v = static_cast<uint32_t>(stamp[0]) << 24 | static_cast<uint32_t>(stamp[1]) << 16 |
               static_cast<uint32_t>(stamp[2]) << 8 | stamp[3];
  DeviceTime t;
  t.year = 2000 + static_cast<int>(v >> 26);
  t.month = static_cast<int>(v >> 22 & 0xF);
  // The 5-bit hour mask lets 24..31 through, and month 0 or 13..15 and day 0 also decode;
  // IsValidDeviceTime rejects them all.
  t.day = static_cast<int>(v >> 17 & 0x1F);
  t.hour = static_cast<int>(v >> 12 & 0x1F);
  t.minute = static_cast<int>(v >> 6 & 0x3F);
  t.second = static_cast<int>(v & 0x3F);
  if (!IsValidDeviceTime(t)) return false;
  out = t;
  return true;
}

std::string FormatDeviceTime(const DeviceTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

bool ParseDeviceTime(const std::string& text, DeviceTime& out) {
  DeviceTime t;
  char sep = 0;
  int used = 0;
  // %n is not counted in the 7, and comparing it with the text length rejects trailing text. %2d
  // also accepts a single digit, so "2024-3-5 9:00:00" parses.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &sep,
                  &t.hour, &t.minute, &t.second, &used) != 7 ||
      (sep != 'T' && sep != ' ') || static_cast<size_t>(used) != text.size() ||
      !IsValidDeviceTime(t)) {
    return false;
  }
  out = t;
  return true;
}

}  // namespace vnt::scl
