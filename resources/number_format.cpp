/*
 * Formats a number with "% .15G", so FormatNumber(0) gives " 0".
 */
#include "resources/number_format.h"

#include <cstdio>

namespace vnt {

std::string FormatNumber(double value) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "% .15G", value);
  if (n < 0) return {};
  // snprintf reports the untruncated length, so a longer result is capped at the 63 bytes it
  // actually wrote.
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace vnt
