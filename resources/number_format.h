#pragma once

#include <string>

namespace vnt {

// A number as messages and status lines show it: the "% .15G" conversion, so a
// non-negative number carries a leading blank (" 12", "-7", " 1.5").
std::string FormatNumber(double value);

}  // namespace vnt
