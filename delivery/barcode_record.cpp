#include "delivery/barcode_record.h"

#include <cstdio>

#include "delivery/clock_part.h"

namespace vnt {

BarcodeRecord BarcodeRecord::Make(std::string_view barcode, std::string_view code_type,
                                  std::string_view time_stamp, std::string_view system_time,
                                  std::string_view scanner_id) {
  // The barcode keeps every byte the scanner stored, zero bytes included; its size is
  // bounded by the packet it came in. The other fields are texts of the library and the
  // program.
  return BarcodeRecord{std::string(barcode), BoundedField(code_type), BoundedField(time_stamp),
                       BoundedField(system_time), BoundedField(scanner_id)};
}

std::string BoundedField(std::string_view bytes) {
  size_t end = bytes.find('\0');
  if (end == std::string_view::npos) end = bytes.size();
  if (end > BarcodeRecord::kFieldCapacity) end = BarcodeRecord::kFieldCapacity;
  return std::string(bytes.substr(0, end));
}

std::string SystemTimeText(const LocalTime& t) {
  // One moment for the time and the date, so a barcode processed at midnight never pairs
  // one day's time with the next day's date.
  std::string text = ClockPart(0, t);
  char date[16];
  std::snprintf(date, sizeof date, " %02d/%02d/%02d", t.month % 100, t.day % 100,
                ((t.year % 100) + 100) % 100);
  return text + date;
}

std::string SystemTimeText() {
  return SystemTimeText(Now());
}

std::string ScannerIdText(std::span<const uint8_t, 8> device_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(18);
  for (uint8_t byte : device_id) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  text += "00";
  return text;
}

}  // namespace vnt
