/*
 * Turns vnt.ini's texts into the numbers the program uses, and chooses, reads and writes the
 * settings file. DecimalValue scans a leading number by hand and hands only its digits to
 * from_chars, falling back to OutOfRangeMagnitude when the value overflows or underflows a double.
 * TruncatedValue, PortArgument and BaudRate build on DecimalValue. ResolvePath or SetPath must run
 * before any read or write, since every accessor passes path_ straight to the profile functions.
 */
#include "core/settings_store.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/ui_port.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "resources/ascii_text.h"

namespace vnt {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// NaN gives 0, and values beyond the int range stick at INT_MAX or INT_MIN, so the final cast
// never meets a double it cannot represent.
int ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The value of a well-formed decimal number that overflows or underflows a double: infinity
// when its decimal magnitude is positive, else 0.
double OutOfRangeMagnitude(std::string_view number) {
  // Example: "1e400" has one integer digit, so magnitude 1 + 400 = 401 gives infinity;
  // "0.001e-400" skips two zeros after the point, so -2 - 400 = -402 gives 0.
  long long magnitude = 0;  // position of the first significant digit relative to the point
  size_t i = 0;
  while (i < number.size() && number[i] == '0') ++i;
  size_t integer_digits = 0;
  while (i < number.size() && IsDigit(number[i])) ++i, ++integer_digits;
  if (integer_digits > 0) {
    magnitude = static_cast<long long>(integer_digits);
  } else if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && number[i] == '0') ++i, --magnitude;
  }
  size_t e = number.find_first_of("eE");
  if (e != std::string_view::npos) {
    // DecimalValue passes the exponent only when it has at least one digit, so e + 1 lies inside
    // the view.
    bool negative = number[e + 1] == '-';
    long long exponent = 0;
    for (size_t k = e + 1; k < number.size(); ++k) {
      // The exponent stops growing at a million, so a very long exponent cannot overflow; only the
      // sign of the magnitude matters.
      if (IsDigit(number[k]) && exponent < 1000000) exponent = exponent * 10 + (number[k] - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

double DecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // A bare sign or point, as in "-" or ".", has no digits and reads as 0.
  if (digits == 0) return 0.0;
  // The exponent counts only when a digit follows the e and its optional sign, so "5e" and "5e+"
  // both read as 5.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0.0;
  // The sign was consumed above, so from_chars sees only unsigned digits and the sign is applied
  // afterwards.
  auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    value = OutOfRangeMagnitude(text.substr(start, i - start));
  } else if (error != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

int TruncatedValue(std::string_view text) {
  return ClampToInt(std::trunc(DecimalValue(text)));
}

int SettingsStore::PortArgument(std::string_view com_text) {
  std::string digits;
  digits.reserve(com_text.size());
  for (size_t i = 0; i < com_text.size();) {
    // Each "COM" is dropped wherever it stands and every other byte is kept: "COM3" gives "3" and
    // port 2, while "COM" alone gives "", read as 0, so -1.
    if (com_text.substr(i, 3) == "COM") {
      i += 3;
    } else {
      digits.push_back(com_text[i++]);
    }
  }
  const int port = TruncatedValue(TrimAscii(digits));
  // INT_MIN is returned as it is, since subtracting one from it would overflow.
  return port == INT_MIN ? INT_MIN : port - 1;
}

// Example: " 9600.5 " is trimmed and rounds to 9600, "9601.5" rounds to 9602, and text with no
// number gives 0.
int SettingsStore::BaudRate(std::string_view baud_text) {
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  return ClampToInt(std::nearbyint(DecimalValue(TrimAscii(baud_text))));
}

// The InstallPath directory is used only when a regular file vnt.ini sits in it; SetPath then gets
// no library directory, so the library is loaded from that same directory. Otherwise DataDirectory
// holds the settings and ProgramDirectory the library.
void SettingsStore::ResolvePath() {
  std::string directory;
  std::string install(TrimAscii(
      RegistryRead(RegistryRoot::kLocalMachine, keys::kInstallKeyPath, keys::kInstallPathValue)));
  // An empty install path is a missing one: it must not turn into the file system's root.
  if (!install.empty()) {
    std::string native = NativePath(install);
    // The trailing slash lets the file name be joined as a path component.
    if (native.back() != '/') native.push_back('/');
    if (IsFile(native + std::string(keys::kSettingsFileName))) directory = native;
  }
  if (!directory.empty()) {
    SetPath(directory + std::string(keys::kSettingsFileName), directory);
    return;
  }
  directory = DataDirectory();
  SetPath(directory + std::string(keys::kSettingsFileName), directory, ProgramDirectory());
}

std::optional<std::string> SettingsStore::FileProblem() const {
  return ProfileFileProblem(path_, keys::kSection);
}

void SettingsStore::ReportFileProblem(UiPort& ui) const {
  std::optional<std::string> problem = FileProblem();
  // The problem is checked before the flag is swapped, so a usable file never uses up the single
  // report; among concurrent callers only the first exchange sees false.
  if (!problem || problem_reported_.exchange(true)) return;
  // The path's control bytes are escaped before it goes to standard error and the status list.
  const std::string line = "Settings file " + EscapeControlBytes(path_) + " " + *problem +
                           ": default settings are used.";
  std::fprintf(stderr, "vantrel: %s\n", line.c_str());
  std::fflush(stderr);
  ui.StatusLog(line);
}

void SettingsStore::SetPath(std::string settings_path, std::string directory,
                            std::string library_directory) {
  // An empty directory stays empty instead of becoming "/", and the library directory copies the
  // directory only after its slash is added.
  if (!directory.empty() && directory.back() != '/') directory.push_back('/');
  if (library_directory.empty()) library_directory = directory;
  if (!library_directory.empty() && library_directory.back() != '/') {
    library_directory.push_back('/');
  }
  path_ = std::move(settings_path);
  directory_ = std::move(directory);
  library_directory_ = std::move(library_directory);
}

// Every read goes to the file through the profile functions, so a change on disk shows at the next
// call.
int SettingsStore::ReadInt(std::string_view key, int default_value) const {
  return ProfileReadInt(path_, keys::kSection, key, default_value);
}

std::string SettingsStore::ReadString(std::string_view key, std::string_view default_value,
                                      size_t capacity) const {
  return ProfileReadString(path_, keys::kSection, key, default_value, capacity);
}

void SettingsStore::WriteString(std::string_view key, std::string_view value) const {
  ProfileWriteString(path_, keys::kSection, key, value);
}

// Example: prefix "PRE" with kEventVbsFile reads key "PREVBSFILE" with default "NONE" and at most
// 1023 characters.
int SettingsStore::ReadEvent(std::string_view prefix, const keys::IntKey& key) const {
  return ReadInt(keys::EventKeyName(prefix, key.name), key.fallback);
}

std::string SettingsStore::ReadEvent(std::string_view prefix, const keys::TextKey& key) const {
  return ReadString(keys::EventKeyName(prefix, key.name), key.fallback, key.capacity);
}

void SettingsStore::WriteEvent(std::string_view prefix, std::string_view suffix,
                               std::string_view value) const {
  WriteString(keys::EventKeyName(prefix, suffix), value);
}

void SettingsStore::WriteRunSetting(bool checked) const {
  WriteString(keys::kRun.name, checked ? "1" : "0");
  // Unchecked, the Run value becomes one blank; checked, it becomes the quoted ProgramDirectory
  // followed by kRunProgramName. The RUN key is written first.
  std::string value = " ";
  if (checked) value = "\"" + ProgramDirectory() + std::string(keys::kRunProgramName) + "\"";
  RegistryWrite(RegistryRoot::kLocalMachine, kRunKeyPath, keys::kRunValueName, value);
}

}  // namespace vnt
