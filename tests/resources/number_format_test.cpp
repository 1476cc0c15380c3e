/*
 * FormatNumber puts a blank where a minus would stand, prints integral values without a decimal
 * point, and switches to exponent form at 1e16 while 123456789012345 stays plain.
 */
#include "resources/number_format.h"

#include <gtest/gtest.h>

namespace vnt {
namespace {

TEST(FormatNumber, NonNegativeNumbersCarryALeadingBlank) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {0, " 0"},        {12, " 12"},   {-7, "-7"},
      {1.5, " 1.5"},    {-4, "-4"},    {123456789012345, " 123456789012345"},
      {1e16, " 1E+16"}, {0.1, " 0.1"}, {4294967295.0, " 4294967295"},
  };
  for (const Row& row : rows) EXPECT_EQ(FormatNumber(row.value), row.text) << row.value;
}

}  // namespace
}  // namespace vnt
