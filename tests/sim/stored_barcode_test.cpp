/*
 * Tests ParseBarcodeLine, which turns one text line into a StoredBarcode holding a code type, an
 * optional time stamp and the data. Accepted lines are checked field by field. Refused lines must
 * give a reason with the expected prefix and leave the output untouched.
 */
#include "tools/scanner-sim/stored_barcode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vnt::sim {
namespace {

struct GoodLine {
  const char* name;
  std::string line;
  int code_type;
  const char* stamp;  // nullptr: none given
  std::string data;
};

void PrintTo(const GoodLine& row, std::ostream* out) {
  *out << row.name;
}

class BarcodeLineTest : public testing::TestWithParam<GoodLine> {};

TEST_P(BarcodeLineTest, ParsesEveryField) {
  StoredBarcode barcode;
  std::string error;
  ASSERT_TRUE(ParseBarcodeLine(GetParam().line, barcode, error)) << error;
  EXPECT_EQ(barcode.code_type, GetParam().code_type);
  EXPECT_EQ(barcode.has_stamp, GetParam().stamp != nullptr);
  if (GetParam().stamp) {
    // The stamp is compared through FormatDeviceTime, whose form puts a blank where the line had
    // T.
    EXPECT_EQ(scl::FormatDeviceTime(barcode.stamp), GetParam().stamp);
  }
  EXPECT_EQ(barcode.data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarcodeLineTest,
    testing::Values(
        GoodLine{"DecimalCodeWithoutStamp", "3 - 4006381333931", 3, nullptr, "4006381333931"},
        GoodLine{"HexCode", "0x22 - qr", 0x22, nullptr, "qr"},
        GoodLine{"UpperCaseHexCode", "0XfF - x", 255, nullptr, "x"},
        GoodLine{"LeadingZeroIsStillDecimal", "010 - x", 10, nullptr, "x"},
        GoodLine{"LeadingZeroBeforeEightAndNine", "09 - x", 9, nullptr, "x"},
        GoodLine{"CodeZero", "0 - x", 0, nullptr, "x"},
        GoodLine{"WithStamp", "6 2024-03-01T10:15:07 abc-123 x/y", 6, "2024-03-01 10:15:07",
                 "abc-123 x/y"},
        GoodLine{"LeapDay", "5 2024-02-29T23:59:59 C", 5, "2024-02-29 23:59:59", "C"},
        GoodLine{"LastYearTheStampHolds", "4 2063-12-31T23:59:59 9", 4, "2063-12-31 23:59:59", "9"},
        GoodLine{"BlanksBetweenFields", "3   -  x", 3, nullptr, " x"},
        GoodLine{"EmptyData", "3 -", 3, nullptr, ""},
        GoodLine{"LineEndStripped", "3 - abc\r\n", 3, nullptr, "abc"},
        GoodLine{"Escapes", R"(1 - a\\b\x41\x7e\xFF\x00)", 1, nullptr,
                 std::string("a\\bA~\xFF", 6) + std::string(1, '\0')},
        GoodLine{"LongestData", "1 - " + std::string(60000, 'z'), 1, nullptr,
                 std::string(60000, 'z')}),
    [](const auto& row) { return std::string(row.param.name); });

struct BadLine {
  const char* name;
  std::string line;
  const char* error;  // the start of the reason
};

void PrintTo(const BadLine& row, std::ostream* out) {
  *out << row.name;
}

class BadBarcodeLineTest : public testing::TestWithParam<BadLine> {};

TEST_P(BadBarcodeLineTest, IsRefusedWithAReasonAndLeavesTheOutputAlone) {
  StoredBarcode barcode;
  // Filled first, so that a failing parse which had written to the output would show up in the
  // last check.
  barcode.data = "before";
  std::string error;
  EXPECT_FALSE(ParseBarcodeLine(GetParam().line, barcode, error));
  EXPECT_TRUE(error.starts_with(GetParam().error)) << error;
  EXPECT_EQ(barcode.data, "before");
}

// The code type must fit 0-255 with nothing after its digits. A stamp must name a real calendar
// day, with T between date and time, and fall inside the year range the stamp holds. Data one byte
// past 60000 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBarcodeLineTest,
    testing::Values(BadLine{"Empty", "", "expected:"}, BadLine{"BlanksOnly", "   ", "expected:"},
                    BadLine{"CodeTypeOnly", "3", "expected:"},
                    BadLine{"CodeTypeTooBig", "256 - x", "code type must be 0-255"},
                    BadLine{"HexCodeTypeTooBig", "0x100 - x", "code type must be 0-255"},
                    BadLine{"NegativeCodeType", "-1 - x", "code type must be 0-255"},
                    BadLine{"CodeTypeWithJunk", "3x - x", "code type must be 0-255"},
                    BadLine{"HexPrefixWithoutDigits", "0x - x", "code type must be 0-255"},
                    BadLine{"CodeTypeNotANumber", "ean - x", "code type must be 0-255"},
                    BadLine{"HugeCodeType", "99999999999999999999 - x", "code type must be 0-255"},
                    BadLine{"MonthThirteen", "3 2024-13-01T00:00:00 x", "bad time stamp"},
                    BadLine{"NoSuchDay", "3 2023-02-29T00:00:00 x", "bad time stamp"},
                    BadLine{"YearBeforeTheRange", "3 1999-12-31T23:59:59 x", "bad time stamp"},
                    BadLine{"YearAfterTheRange", "3 2064-01-01T00:00:00 x", "bad time stamp"},
                    BadLine{"DateWithoutTime", "3 2024-03-01 10:15:07 x", "bad time stamp"},
                    BadLine{"UnknownEscape", R"(3 - a\q)", "bad escape"},
                    BadLine{"TrailingBackslash", R"(3 - a\)", "bad escape"},
                    BadLine{"ShortHexEscape", R"(3 - a\x4)", "bad escape"},
                    BadLine{"HexEscapeWithoutDigits", R"(3 - a\xZZ)", "bad escape"},
                    BadLine{"DataTooLong", "1 - " + std::string(60001, 'z'),
                            "data longer than 60000"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vnt::sim
