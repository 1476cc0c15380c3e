#include "tools/scanner-sim/stored_barcode.h"

#include <cctype>
#include <cstdlib>

namespace vnt::sim {
namespace {

// Value of one hex digit in either case, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ParseBarcodeLine(const std::string& line, StoredBarcode& out, std::string& error) {
  size_t pos = 0;
  // Skips spaces and returns the following run of non-space characters, leaving pos just after it.
  auto word = [&]() {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
  };
  std::string type = word();
  std::string stamp = word();
  if (type.empty() || stamp.empty()) {
    error = "expected: <code type> <time stamp or -> <data>";
    return false;
  }
  // Decimal, or hexadecimal after "0x"; a leading zero does not make it octal.
  const bool hex = type.size() > 2 && type[0] == '0' && (type[1] == 'x' || type[1] == 'X');
  char* end = nullptr;
  long code = std::strtol(type.c_str(), &end, hex ? 16 : 10);
  // Anything left after the number, or a value outside 0-255, fails the line.
  if (*end || code < 0 || code > 255) {
    error = "code type must be 0-255: " + type;
    return false;
  }
  StoredBarcode barcode;
  barcode.code_type = static_cast<uint8_t>(code);
  // "-" leaves has_stamp false, so ScannerDevice::Add stamps the barcode when it is stored.
  if (stamp != "-") {
    if (!scl::ParseDeviceTime(stamp, barcode.stamp)) {
      error = "bad time stamp (YYYY-MM-DDTHH:MM:SS, years 2000-2063): " + stamp;
      return false;
    }
    barcode.has_stamp = true;
  }
  // Only one separating space is dropped; further spaces belong to the data.
  if (pos < line.size() && line[pos] == ' ') ++pos;
  std::string raw = line.substr(pos);
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.pop_back();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      barcode.data += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '\\') {
      barcode.data += '\\';
      ++i;
    } else if (i + 3 < raw.size() && raw[i + 1] == 'x' && HexDigit(raw[i + 2]) >= 0 &&
               HexDigit(raw[i + 3]) >= 0) {
      barcode.data += static_cast<char>(HexDigit(raw[i + 2]) * 16 + HexDigit(raw[i + 3]));
      i += 3;
    } else {
      error = "bad escape in data";
      return false;
    }
  }
  // The limit applies to the decoded bytes, after escapes.
  if (barcode.data.size() > 60000) {
    error = "data longer than 60000 bytes";
    return false;
  }
  out = barcode;
  return true;
}

}  // namespace vnt::sim
