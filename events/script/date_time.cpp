/*
 * Converts between calendar dates and serial date values, where the whole part counts days from 30
 * Dec 1899 and the fraction is the time of day. CivilToDays and DaysToCivil do the calendar
 * arithmetic relative to 1970-01-01, and kEpochOffset shifts that to the 1899 base. DaysFromCivil,
 * TimeFraction and JoinDate build a serial value, SplitDate takes one apart, and ParseDate and the
 * Format functions turn serial values into text and back.
 */
#include "events/script/date_time.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vnt::script {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t CivilToDays(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void DaysToCivil(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Negative day count since 1970, so the serial value 0 maps to 30 Dec 1899 and 2 maps to 1 Jan
// 1900.
const int64_t kEpochOffset = CivilToDays(1899, 12, 30);

// Matches a case-insensitive prefix of at least three letters, so "sep" and "SEPT" give 9; "mayo"
// is longer than "May" and gives 0, and the first month in table order wins.
int MonthFromName(const std::string& word) {
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i) {
    std::string name = kMonths[i];
    if (word.size() > name.size()) continue;
    bool match = true;
    for (size_t k = 0; k < word.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(word[k])) !=
          std::tolower(static_cast<unsigned char>(name[k]))) {
        match = false;
        break;
      }
    }
    if (match) return i + 1;
  }
  return 0;
}

}  // namespace

double DaysFromCivil(int year, int month, int day) {
  // Month overflow carries into the year; day overflow is plain addition.
  int64_t y = year;
  int64_t m = month - 1;
  // Floors toward minus infinity: month 13 of 2023 becomes January 2024, and month 0 becomes
  // December of the year before.
  y += m >= 0 ? m / 12 : -((11 - m) / 12);
  m = ((m % 12) + 12) % 12;
  // Day 32 of January lands on 1 Feb because the extra days are simply added to the first of the
  // month.
  return static_cast<double>(CivilToDays(y, m + 1, 1) - kEpochOffset + (day - 1));
}

double TimeFraction(int hour, int minute, int second) {
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double JoinDate(double days, double time) {
  // VBScript stores -1.25 for 29 Dec 1899 06:00: the fraction counts away from zero.
  double whole = days + std::floor(time);
  double frac = time - std::floor(time);
  if (whole < 0 && frac > 0) return whole - frac;
  return whole + frac;
}

DateParts SplitDate(double date) {
  DateParts p;
  // Truncates toward zero and uses the fraction's magnitude, so -1.25 splits into day -1 (29 Dec
  // 1899) and 06:00.
  double whole = std::trunc(date);
  double frac = std::fabs(date - whole);
  int64_t secs = std::llround(frac * 86400.0);
  // A fraction that rounds to a full 86400 seconds rolls over into the next day in the direction
  // of the sign.
  if (secs >= 86400) {
    secs -= 86400;
    whole += date < 0 ? -1 : 1;
  }
  DaysToCivil(static_cast<int64_t>(whole) + kEpochOffset, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  int64_t days = static_cast<int64_t>(whole) + kEpochOffset;  // 1970-01-01 was a Thursday
  // Weekday runs from 1 = Sunday to 7 = Saturday; 1970-01-01 gives (0+4)%7+1 = 5, Thursday.
  p.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
  return p;
}

// Uses local wall-clock time to whole seconds; sub-second precision is dropped.
double NowDate() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         TimeFraction(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Returns false on any token it cannot place and leaves *out untouched unless it returns true.
bool ParseDate(std::string_view text, double* out) {
  std::vector<int> numbers;
  std::vector<char> separators;  // separator before each number
  int month_word = 0;
  int ampm = 0;  // 1 AM, 2 PM
  int time_start = -1;
  size_t i = 0;
  char last_sep = ' ';
  bool month_word_first = false;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      long n = 0;
      size_t start = i;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        n = n * 10 + (text[i] - '0');
        // Caps the value while digits accumulate so a long digit run cannot overflow before the
        // four-digit length check.
        if (n > 1000000) return false;
        ++i;
      }
      if (i - start > 4) return false;
      // The hour is the number just before the first colon: in "1/2/2024 10:30" the 30 triggers
      // this and time_start becomes 3.
      if (last_sep == ':' && time_start < 0) time_start = static_cast<int>(numbers.size()) - 1;
      numbers.push_back(static_cast<int>(n));
      separators.push_back(last_sep);
      last_sep = ' ';
    } else if (std::isalpha(c)) {
      std::string word;
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        ++i;
      }
      if (word == "am" || word == "a") {
        ampm = 1;
      } else if (word == "pm" || word == "p") {
        ampm = 2;
      } else if (int m = MonthFromName(word); m && !month_word) {
        month_word = m;
        month_word_first = numbers.empty();
      } else {
        return false;
      }
    } else if (c == '/' || c == '-' || c == ':' || c == '.' || c == ',') {
      // Two separators in a row, such as "1//2", are rejected.
      if (last_sep != ' ') return false;
      last_sep = static_cast<char>(c);
      ++i;
    } else if (std::isspace(c)) {
      ++i;
    } else {
      return false;
    }
  }
  // Split into date numbers and time numbers.
  std::vector<int> dnum, tnum;
  if (time_start >= 0) {
    dnum.assign(numbers.begin(), numbers.begin() + time_start);
    tnum.assign(numbers.begin() + time_start, numbers.end());
  } else {
    dnum = numbers;
  }
  // AM/PM without a colon time is allowed only for one bare number, as in "3 PM", which then
  // becomes the hour.
  if (tnum.size() > 3 || (ampm && tnum.empty() && !(dnum.size() == 1 && !month_word)))
    return false;
  if (ampm && tnum.empty()) {  // "3 PM"
    tnum = dnum;
    dnum.clear();
  }
  double days = 0;
  bool has_date = false;
  if (month_word) {
    int d = 1, y = 0;
    if (dnum.size() == 2) {
      // "January 31, 2024" or "31 January 2024"
      d = dnum[0];
      y = dnum[1];
      (void)month_word_first;
    } else if (dnum.size() == 1) {
      d = dnum[0];
      y = SplitDate(NowDate()).year;
      // A single number above 31 is taken as the year: "March 2024" gives 1 March 2024.
      if (d > 31) {
        y = d;
        d = 1;
      }
    } else {
      return false;
    }
    // Two-digit years pivot at 30: 24 becomes 2024 and 85 becomes 1985.
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (d < 1 || d > 31) return false;
    days = DaysFromCivil(y, month_word, d);
    has_date = true;
  } else if (dnum.size() == 3) {
    int a = dnum[0], b = dnum[1], c = dnum[2];
    int y, m, d;
    // Year-first applies when the first number cannot be a day, or when a dash follows a value
    // above 12 (2024-01-31); otherwise it is month/day/year.
    if (a > 31 || (separators[0] == '-' && a > 12)) {  // year first: 2024-01-31
      y = a, m = b, d = c;
    } else {
      m = a, d = b, y = c;
      // "31/1/2024" swaps to day 31, month 1.
      if (m > 12 && d <= 12) std::swap(m, d);
    }
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) return false;
    days = DaysFromCivil(y, m, d);
    // 2/30 overflows to 1 March, so the month no longer matches.
    if (SplitDate(days).month != m) return false;  // 2/30
    has_date = true;
  } else if (dnum.size() == 2) {
    int m = dnum[0], d = dnum[1];
    int y = SplitDate(NowDate()).year;
    if (m > 12 && d <= 12) std::swap(m, d);
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    days = DaysFromCivil(y, m, d);
    has_date = true;
  } else if (!dnum.empty()) {
    return false;
  }
  double time = 0;
  bool has_time = !tnum.empty();
  if (has_time) {
    int h = tnum[0], mi = tnum.size() > 1 ? tnum[1] : 0, s = tnum.size() > 2 ? tnum[2] : 0;
    if (ampm) {
      if (h < 1 || h > 12) return false;
      // 12 AM becomes hour 0, and 3 PM becomes 15 while 12 PM stays 12.
      if (ampm == 1 && h == 12) h = 0;
      if (ampm == 2 && h != 12) h += 12;
    }
    if (h > 23 || mi > 59 || s > 59) return false;
    time = TimeFraction(h, mi, s);
  }
  if (!has_date && !has_time) return false;
  *out = JoinDate(days, time);
  return true;
}

std::string FormatDatePart(double date) {
  DateParts p = SplitDate(date);
  char buf[40];
  // Month/day/year without zero padding, e.g. "1/31/2024".
  std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
  return buf;
}

std::string FormatTimePart(double date) {
  DateParts p = SplitDate(date);
  // Hour 0 prints as 12 AM and hour 13 as 1 PM.
  int h = p.hour % 12;
  if (h == 0) h = 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, p.minute, p.second,
                p.hour < 12 ? "AM" : "PM");
  return buf;
}

std::string FormatDate(double date) {
  double whole = std::trunc(date);
  bool has_time = date != whole;
  // A time on the base day prints alone, while an exact 0 has no fraction and prints as the date
  // "12/30/1899".
  if (whole == 0 && has_time) return FormatTimePart(date);
  if (!has_time) return FormatDatePart(date);
  return FormatDatePart(date) + " " + FormatTimePart(date);
}

std::string MonthName(int month, bool abbreviate) {
  // The modulo wraps 13 back to January.
  std::string name = kMonths[(month - 1) % 12];
  return abbreviate ? name.substr(0, 3) : name;
}

std::string WeekdayName(int weekday, bool abbreviate) {
  // Uses the same 1 = Sunday numbering as SplitDate's weekday.
  std::string name = kDays[(weekday - 1) % 7];
  return abbreviate ? name.substr(0, 3) : name;
}

}  // namespace vnt::script
