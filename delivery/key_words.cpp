#include "delivery/key_words.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "core/settings_store.h"
#include "delivery/clock_part.h"
#include "resources/ascii_text.h"

namespace vnt {
namespace {

std::string_view Trim(std::string_view s) {
  return TrimAscii(s, kAsciiWhitespace);
}

std::string Upper(std::string_view s) {
  return UpperAscii(s);
}

// Key words in the order they are compared; the first match wins.
struct NamedKey {
  std::string_view name;
  int vk;
};
constexpr NamedKey kKeyWords[] = {
    {"ENTER", 13},    {"RETURN", 13},      {"CARRIAGERETURN", 13},
    {"DOWN", 40},     {"UP", 38},          {"LEFT", 37},
    {"RIGTH", 39},    {"DEL", 46},         {"DELETE", 46},
    {"ESC", 27},      {"ESCAPE", 27},      {"BACKSPACE", 8},
    {"BS", 8},        {"BACK", 8},         {"HOME", 36},
    {"END", 35},      {"FF", 12},          {"LINEFEED", 10},
    {"LF", 10},       {"SCROLLLOCK", 145}, {"NUMLOCK", 144},
    {"BREAK", 3},     {"CANCEL", 3},       {"PGDN", 34},
    {"PGUP", 33},     {"INS", 45},         {"INSERT", 45},
    {"PRTSC", 44},    {"WIN", 91},         {"TAB", 9},
    {"CAPSLOCK", 20}, {"HELP", 47},
};

struct DateWord {
  std::string_view name;
  int clock_part;
};
constexpr std::array<DateWord, 11> kDateWords = {{
    {"DAY", 7},
    {"MONTH", 6},
    {"YEAR", 5},
    {"HOUR", 1},
    {"MINUTE", 2},
    {"SECOND", 3},
    {"AM_PM", 4},
    {"WEEKDAY", 9},
    {"YEARDAY", 10},
    {"DAYNAME", 8},
    {"WEEK", 11},
}};

// A key's result is its count. A negative count presses nothing; -1 is kept clear of the
// error result, which would otherwise show the key's code in the error box.
KeyWordAnswer Key(int vk, int count) {
  return {count == -1 ? -2 : count, std::to_string(vk)};
}

KeyWordAnswer Text(int count, std::string_view payload) {
  return {0, "S:" + std::to_string(count) + ">" + std::string(payload)};
}

KeyWordAnswer Delay(long long milliseconds) {
  if (milliseconds > INT_MAX) milliseconds = INT_MAX;
  if (milliseconds < INT_MIN) milliseconds = INT_MIN;
  return {0, std::to_string(milliseconds)};
}

}  // namespace

int LeadingInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // saturates below
  }
  // A fraction after the digits is truncated away.
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

KeyWordAnswer Answer(const std::string& name, int count) {
  if (name == "CRLF") return Text(count, "\r\n");
  for (const NamedKey& key : kKeyWords) {
    if (name == key.name) return Key(key.vk, count);
  }
  for (int f = 1; f <= 16; ++f) {
    if (name == "F" + std::to_string(f)) return Key(111 + f, count);
  }
  if (name.size() == 1 && std::string_view("{}()+%^").find(name[0]) != std::string_view::npos) {
    return Text(count, name);
  }
  if (name == "SLEEP" || name == "DELAY") return Delay(static_cast<long long>(count) * 1000);
  if (name == "PAUSE") return Delay(count);
  if (name == "CHR") return Text(1, std::string(1, static_cast<char>(count)));
  for (const DateWord& date : kDateWords) {
    if (name == date.name) return Text(count, ClockPart(date.clock_part));
  }
  return Text(count, name);
}

// How long acting on an answer holds the worker, in milliseconds: every key press and
// every typed character is followed by the key delay (taken as at least 1 ms, the least a
// synthesised key costs), a delay is its own length. Counts below 1 do nothing.
double ActingTime(const KeyWordAnswer& answer, int count, int key_delay) {
  const double per_key = std::max(key_delay, 1);
  if (answer.result != 0) return std::max(answer.result, 0) * per_key;
  const size_t gt = answer.text.find('>');
  if (answer.text.rfind("S:", 0) == 0 && gt != std::string::npos) {
    const double characters = static_cast<double>(answer.text.size() - gt - 1);
    return std::max(count, 0) * characters * per_key;
  }
  return LeadingInteger(answer.text);
}

}  // namespace

KeyWordAnswer LookupKeyWord(std::string_view word, int key_delay) {
  const std::string error = "Error in keystroke Parameter {" + std::string(word) + "}";
  const size_t blank = word.find(' ');
  const std::string count_text =
      Upper(Trim(blank == std::string_view::npos ? word : word.substr(blank + 1)));
  int count = 1;
  if (!count_text.empty()) {
    // A decimal number as the C library reads one, truncated: "1E2" counts 100.
    count = TruncatedValue(count_text);
    if (count == 0) count = 1;
  }
  const std::string name = Upper(Trim(word.substr(0, blank)));
  if (name.empty()) return {-1, error};
  KeyWordAnswer answer = Answer(name, count);
  // CHR's count is a character code, typed once.
  if (name != "CHR" && ActingTime(answer, count, key_delay) > kMaxKeyWordMilliseconds) {
    return {-1, error + "\r\nThe count would hold the typing for more than a minute."};
  }
  return answer;
}

int IsExtendedKey(int vk) {
  if (vk >= 33 && vk <= 40) return 1;
  switch (vk) {
    case 44:
    case 45:
    case 46:
    case 91:
    case 92:
    case 93:
    case 111:
    case 144:
      return 1;
    default:
      return 0;
  }
}

}  // namespace vnt
