#include "resources/ascii_text.h"

#include <gtest/gtest.h>

namespace vnt {
namespace {

TEST(EscapeControlBytes, ControlsAndBrokenUtf8AreEscapedTextIsNot) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"4006381333931", "4006381333931"},
      {"C:\\VAZORO\\x", "C:\\VAZORO\\x"},  // backslashes stay as they are
      // An escape sequence that would retitle the terminal, and one that clears it.
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
      {std::string("a\0b\tc\r\n\x7F", 8), "a\\x00b\\x09c\\x0D\\x0A\\x7F"},
      // Well-formed UTF-8 passes; the C1 controls in UTF-8 and lone high bytes do not.
      {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},
      {"\x9B"
       "2J \xE9t\xE9",
       "\\x9B2J \\xE9t\\xE9"},
      {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
       "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80 \\xE2\\x82"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace vnt
