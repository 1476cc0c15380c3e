/*
 * Checks the text helpers behind BarcodeRecord: the scanner id as hex digits, the system time text
 * from a given time or from the program clock, and the bounding of fields at the first zero byte
 * and at kFieldCapacity, including that Make bounds the library's texts but keeps the barcode
 * whole.
 */
#include "delivery/barcode_record.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vnt {
namespace {

TEST(ScannerIdText, TwoUpperCaseDigitsPerByteAndTrailingZeroByte) {
  const std::array<uint8_t, 8> id{0x01, 0xAB, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40};
  // Eight bytes give sixteen digits, and the trailing zero byte adds "00", 18 characters in all.
  EXPECT_EQ(ScannerIdText(id), "01AB00FF1020304000");
  const std::array<uint8_t, 8> zeros{};
  EXPECT_EQ(ScannerIdText(zeros), "000000000000000000");
}

TEST(SystemTimeText, TimeThenMonthDayTwoDigitYear) {
  EXPECT_EQ(SystemTimeText(LocalTime{2005, 2, 3, 14, 5, 9, 0}), "14:05:09 02/03/05");
  EXPECT_EQ(SystemTimeText(LocalTime{2000, 12, 31, 0, 0, 0, 0}), "00:00:00 12/31/00");
  // SetClockSource replaces the clock that the no-argument SystemTimeText reads; the empty source
  // set afterwards keeps the fixed time from reaching later tests.
  SetClockSource([] { return LocalTime{2019, 7, 4, 9, 8, 7, 0}; });
  EXPECT_EQ(SystemTimeText(), "09:08:07 07/04/19");
  SetClockSource({});
}

TEST(BoundedField, EndsAtFirstZeroByteAndAtCapacity) {
  using namespace std::string_literals;
  EXPECT_EQ(BoundedField("ab\0cd"s), "ab");
  EXPECT_EQ(BoundedField(" lead and trail "), " lead and trail ");
  // A 5000-byte field is cut to kFieldCapacity bytes.
  EXPECT_EQ(BoundedField(std::string(5000, 'x')).size(), BarcodeRecord::kFieldCapacity);

  // The barcode keeps every byte; the library's texts are bounded.
  BarcodeRecord r = BarcodeRecord::Make("12\0x"s + std::string(3000, 'b'), std::string(3000, 'c'),
                                        "", "t", "id");
  EXPECT_EQ(r.barcode, "12\0x"s + std::string(3000, 'b'));
  EXPECT_EQ(r.code_type.size(), BarcodeRecord::kFieldCapacity);
  EXPECT_EQ(r.Values()[3], "t");
  EXPECT_EQ(r.Values()[4], "id");
}

}  // namespace
}  // namespace vnt
