/*
 * Table test of ClockPart, which formats one part of a LocalTime picked by an index from 0 to 11,
 * such as the time, AM or PM, the day name, the day of the year or the week number, and gives an
 * empty string for any other index. The edge rows cover midnight and noon, Sunday as weekday 0,
 * the first week of a year and a leap year's last day. The last test sets the program clock and
 * checks that the one-argument form reads it.
 */
#include "delivery/clock_part.h"

#include <gtest/gtest.h>

#include <string>

namespace vnt {
namespace {

struct ClockCase {
  const char* name;
  LocalTime time;
  int part;
  std::string expected;
};

// 3 February 2005 14:05:09 was a Thursday, the 34th day of the year.
constexpr LocalTime kThursday{2005, 2, 3, 14, 5, 9, 0};

// Each row's name becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
class ClockPartTable : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockPartTable, FormatsThePart) {
  EXPECT_EQ(ClockPart(GetParam().part, GetParam().time), GetParam().expected);
}

// Week numbers count Sunday-started weeks from 00, as strftime's %U does: for 3 February 2005, day
// 34 and a Thursday, (33 + 7 - 4) / 7 = 5, shown as "05".
INSTANTIATE_TEST_SUITE_P(
    Parts, ClockPartTable,
    testing::Values(
        ClockCase{"Time", kThursday, 0, "14:05:09"}, ClockCase{"Hour", kThursday, 1, "14"},
        ClockCase{"Minute", kThursday, 2, "05"}, ClockCase{"Second", kThursday, 3, "09"},
        ClockCase{"Pm", kThursday, 4, "PM"}, ClockCase{"Year", kThursday, 5, "2005"},
        ClockCase{"Month", kThursday, 6, "02"}, ClockCase{"Day", kThursday, 7, "03"},
        ClockCase{"DayName", kThursday, 8, "Thursday"}, ClockCase{"Weekday", kThursday, 9, "4"},
        ClockCase{"YearDay", kThursday, 10, "034"}, ClockCase{"Week", kThursday, 11, "05"},
        ClockCase{"MidnightIsAm", {2005, 2, 3, 0, 0, 0, 0}, 4, "AM"},
        ClockCase{"NoonIsPm", {2005, 2, 3, 12, 0, 0, 0}, 4, "PM"},
        ClockCase{"EarlyHourPadded", {2005, 2, 3, 7, 0, 0, 0}, 0, "07:00:00"},
        ClockCase{"SundayIsZero", {2005, 2, 6, 9, 0, 0, 0}, 9, "0"},
        ClockCase{"SundayName", {2005, 2, 6, 9, 0, 0, 0}, 8, "Sunday"},
        ClockCase{"SaturdayName", {2005, 2, 5, 9, 0, 0, 0}, 8, "Saturday"},
        // 2018 began on a Monday: the days before the first Sunday are week 00.
        ClockCase{"WeekOnFirstMondayOfYear", {2018, 1, 1, 9, 0, 0, 0}, 11, "00"},
        ClockCase{"WeekOnFirstSunday", {2018, 1, 7, 9, 0, 0, 0}, 11, "01"},
        // 2017 began on a Sunday: 1 January is already week 01.
        ClockCase{"WeekWhenYearBeginsOnSunday", {2017, 1, 1, 9, 0, 0, 0}, 11, "01"},
        ClockCase{"FirstYearDay", {2017, 1, 1, 9, 0, 0, 0}, 10, "001"},
        // 31 December 2000: leap year, a Sunday; day 366 in week 53.
        ClockCase{"LeapYearLastDay", {2000, 12, 31, 9, 0, 0, 0}, 10, "366"},
        ClockCase{"LeapYearLastWeek", {2000, 12, 31, 9, 0, 0, 0}, 11, "53"},
        ClockCase{"AfterLeapDay", {2004, 3, 1, 9, 0, 0, 0}, 10, "061"},
        ClockCase{"NegativeIndex", kThursday, -1, ""},
        ClockCase{"IndexPastEnd", kThursday, 12, ""}),
    [](const testing::TestParamInfo<ClockCase>& row) { return std::string(row.param.name); });

TEST(ClockPart, ReadsTheProgramClock) {
  // The clock is reset to an empty source at the end so the fixed time does not reach later tests.
  SetClockSource([] { return LocalTime{2018, 1, 1, 23, 59, 58, 0}; });
  EXPECT_EQ(ClockPart(0), "23:59:58");
  EXPECT_EQ(ClockPart(8), "Monday");
  EXPECT_EQ(ClockPart(99), "");
  SetClockSource({});
}

}  // namespace
}  // namespace vnt
