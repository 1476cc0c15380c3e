#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vnt {

// One barcode as every sink receives it: five 8-bit strings. The barcode holds exactly the
// bytes the scanner stored (zero bytes and bytes 0x80-0xFF included; a sink never looks for
// an end mark in it); the other four end at their first zero byte and hold at most
// kFieldCapacity characters.
struct BarcodeRecord {
  static constexpr size_t kFieldCapacity = 2047;

  std::string barcode;      // the data characters as the scanner stored them
  std::string code_type;    // symbology name from the communication library
  std::string time_stamp;   // scanner's read time, empty without a real-time clock
  std::string system_time;  // PC time when processed, see SystemTimeText
  std::string scanner_id;   // 18 hex digits, or kScannerIdReadError

  // Builds a record, bounding every value but the barcode as a field requires
  // (BoundedField).
  static BarcodeRecord Make(std::string_view barcode, std::string_view code_type,
                            std::string_view time_stamp, std::string_view system_time,
                            std::string_view scanner_id);

  // The values in field order: barcode, code type, time stamp, system time, scanner id.
  std::array<std::string_view, 5> Values() const {
    return {barcode, code_type, time_stamp, system_time, scanner_id};
  }

  bool operator==(const BarcodeRecord&) const = default;
};

// The identification text when the scanner's id could not be read.
inline constexpr std::string_view kScannerIdReadError = "ERROR_READ_ID#";

// Bytes as a field holds them: cut at the first zero byte, then to kFieldCapacity.
std::string BoundedField(std::string_view bytes);

// "HH:MM:SS MM/DD/YY" (24-hour clock, two-digit year) for a moment, or for now.
std::string SystemTimeText(const LocalTime& t);
std::string SystemTimeText();

// The scanner identification text of the eight id bytes the scanner reported: two
// upper-case hex digits per byte, followed by "00" for the id buffer's trailing zero byte.
std::string ScannerIdText(std::span<const uint8_t, 8> device_id);

}  // namespace vnt
