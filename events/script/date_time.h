#pragma once

#include <string>
#include <string_view>

namespace vnt::script {

// Dates are days since 30 December 1899 (the day 0 of VBScript dates); the fraction is the
// time of day. Before day 0 the fraction still counts forward from midnight.
struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  int weekday = 7;  // 1 = Sunday
};

double DaysFromCivil(int year, int month, int day);  // month and day may overflow, as DateSerial
double TimeFraction(int hour, int minute, int second);
DateParts SplitDate(double date);
// Joins a day number and a time fraction the way VBScript stores a negative date.
double JoinDate(double days, double time);

// The current local date and time.
double NowDate();

// Parses the texts CDate, DateValue and #...# accept: "1/31/2024", "2024-01-31",
// "31 Jan 2024", "January 31, 2024", with or without a time "13:05[:07]" / "1:05 PM", or a
// time alone. Returns false when the text is no date.
bool ParseDate(std::string_view text, double* out);

// CStr of a date: "1/31/2024", "1/31/2024 1:05:07 PM" or "1:05:07 PM".
std::string FormatDate(double date);
std::string FormatDatePart(double date);  // the date alone, "1/31/2024"
std::string FormatTimePart(double date);  // the time alone, "1:05:07 PM"

std::string MonthName(int month, bool abbreviate);
std::string WeekdayName(int weekday, bool abbreviate);  // 1 = Sunday

}  // namespace vnt::script
