#pragma once

#include <cstdint>
#include <string>

#include "libs/scl/time_stamp.h"

namespace vnt::sim {

// One barcode in the scanner's memory: code type, data and the time it was read.
struct StoredBarcode {
  uint8_t code_type = 0;
  std::string data;
  scl::DeviceTime stamp;
  bool has_stamp = false;  // false: stamped with the device clock when it is stored
};

// Parses "<code type> <time stamp or -> <data>", the line format of fixture files and of
// the control channel's ADD. The code type is decimal or 0x-hex (0-255); the time stamp is
// "YYYY-MM-DDTHH:MM:SS"; the data is the rest of the line, where "\\" is a backslash and
// "\xHH" any byte. False with a reason on a malformed line.
bool ParseBarcodeLine(const std::string& line, StoredBarcode& out, std::string& error);

}  // namespace vnt::sim
