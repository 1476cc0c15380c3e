#pragma once

#include <cstdint>
#include <string>

namespace vnt::scl {

// A date and time as the scanner keeps it (its own clock, no time zone).
struct DeviceTime {
  int year = 2000;  // 2000 to 2063
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

bool IsValidDeviceTime(const DeviceTime& time);

// The 4-byte time stamp that ends a packet in real-time-clock mode, most significant byte
// first: bits 31-26 year - 2000, 25-22 month, 21-17 day, 16-12 hour, 11-6 minute, 5-0 second.
void EncodeTimeStamp(const DeviceTime& time, uint8_t out[4]);
// False when a field is out of range (month 13, day 0, minute 61, ...).
bool DecodeTimeStamp(const uint8_t stamp[4], DeviceTime& out);

// Text form of a time stamp: "YYYY-MM-DD HH:MM:SS".
std::string FormatDeviceTime(const DeviceTime& time);
// Parses "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD HH:MM:SS".
bool ParseDeviceTime(const std::string& text, DeviceTime& out);

}  // namespace vnt::scl
