/*
 * Checks LookupKeyWord, which turns the text inside braces into a result and a text, and also
 * IsExtendedKey and LeadingInteger. A positive result is the press count for the virtual key code
 * held in text, and a negative count other than -1 is passed on as -2 or lower. Result 0 means
 * text is either a sleep in milliseconds or "S:n>" followed by text to be typed n times, and -1
 * means text is an error message. Date words read the clock that SetUp fixes, and the limit test
 * passes the key delay as a second argument.
 */
#include "delivery/key_words.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace vnt {
namespace {

struct WordCase {
  const char* word;
  int result;
  std::string text;
};

// The second line of every count-limit error message.
const std::string kTooLong = "The count would hold the typing for more than a minute.";

class LookupKeyWordTest : public ::testing::TestWithParam<WordCase> {
 protected:
  // Thursday 3 February 2005, 14:05:09.
  void SetUp() override {
    SetClockSource([] { return LocalTime{2005, 2, 3, 14, 5, 9, 0}; });
  }
  void TearDown() override { SetClockSource({}); }
};

TEST_P(LookupKeyWordTest, Answers) {
  const WordCase& c = GetParam();
  // With one argument the rows behave as for a key delay of 1 ms: 60000 tabs pass and 60001 are
  // refused.
  EXPECT_EQ(LookupKeyWord(c.word), (KeyWordAnswer{c.result, c.text})) << c.word;
}

// Worked limits: HELLO 12000 is 5 characters typed 12000 times, 60000 keys at 1 ms, and SLEEP 61
// would be 61000 ms. TAB 1E400 overflows and is refused too, and TAB -1 yields -2 so that -1 stays
// free to mean an error.
INSTANTIATE_TEST_SUITE_P(
    Table, LookupKeyWordTest,
    ::testing::Values(
        WordCase{"ENTER", 1, "13"}, WordCase{"CARRIAGERETURN", 1, "13"}, WordCase{"TAB 3", 3, "9"},
        WordCase{"TAB 0", 1, "9"}, WordCase{"TAB -2", -2, "9"}, WordCase{"TAB 2.9", 2, "9"},
        WordCase{"TAB X", 1, "9"}, WordCase{"RIGTH", 1, "39"}, WordCase{"RIGHT", 0, "S:1>RIGHT"},
        WordCase{"BS", 1, "8"}, WordCase{"LF", 1, "10"}, WordCase{"BREAK", 1, "3"},
        WordCase{"WIN", 1, "91"}, WordCase{"HELP", 1, "47"}, WordCase{"CAPSLOCK", 1, "20"},
        WordCase{"F1", 1, "112"}, WordCase{"F16 2", 2, "127"}, WordCase{"F17", 0, "S:1>F17"},
        WordCase{"CRLF 2", 0, "S:2>\r\n"}, WordCase{"+", 0, "S:1>+"}, WordCase{"} 3", 0, "S:3>}"},
        WordCase{"SLEEP", 0, "1000"}, WordCase{"DELAY 3", 0, "3000"},
        WordCase{"PAUSE 250", 0, "250"}, WordCase{"CHR 65", 0, "S:1>A"},
        WordCase{"CHR", 0, "S:1>\x01"}, WordCase{"7", 0, "S:7>7"},
        WordCase{"HELLO 2", 0, "S:2>HELLO"}, WordCase{"A B C", 0, "S:1>A"},
        WordCase{"ABS:C", 0, "S:1>ABS:C"}, WordCase{"DAY", 0, "S:1>03"},
        WordCase{"MONTH", 0, "S:1>02"}, WordCase{"YEAR", 0, "S:1>2005"},
        WordCase{"HOUR", 0, "S:1>14"}, WordCase{"AM_PM", 0, "S:1>PM"},
        WordCase{"WEEKDAY", 0, "S:1>4"}, WordCase{"YEARDAY", 0, "S:1>034"},
        WordCase{"DAYNAME 2", 0, "S:2>Thursday"}, WordCase{"WEEK", 0, "S:1>05"},
        // -1 is the error result: a key counted -1 must not show its code in the error box.
        WordCase{"TAB -1", -2, "9"}, WordCase{" 5", -1, "Error in keystroke Parameter { 5}"},
        // The count is a decimal number, truncated.
        WordCase{"TAB 1E2", 100, "9"}, WordCase{"TAB 2.5E1", 25, "9"},
        WordCase{"HELLO 1E1", 0, "S:10>HELLO"}, WordCase{"CHR 6.5E1", 0, "S:1>A"},
        WordCase{"TAB 1E", 1, "9"},
        // Up to a minute of typing at the key delay of 1 ms, and not a millisecond more.
        WordCase{"TAB 60000", 60000, "9"}, WordCase{"HELLO 12000", 0, "S:12000>HELLO"},
        WordCase{"SLEEP 60", 0, "60000"}, WordCase{"PAUSE 60000", 0, "60000"},
        WordCase{"TAB 60001", -1, "Error in keystroke Parameter {TAB 60001}\r\n" + kTooLong},
        WordCase{"HELLO 12001", -1, "Error in keystroke Parameter {HELLO 12001}\r\n" + kTooLong},
        WordCase{"SLEEP 61", -1, "Error in keystroke Parameter {SLEEP 61}\r\n" + kTooLong},
        WordCase{"PAUSE 1E9", -1, "Error in keystroke Parameter {PAUSE 1E9}\r\n" + kTooLong},
        WordCase{"TAB 1E400", -1, "Error in keystroke Parameter {TAB 1E400}\r\n" + kTooLong}));

TEST(LookupKeyWordLimit, TheMinuteCountsTheKeyDelay) {
  // 100 tabs at 600 ms make exactly 60000 ms and pass; at 601 ms they make 60100 ms and fail.
  EXPECT_EQ(LookupKeyWord("TAB 100", 600).result, 100);
  EXPECT_EQ(LookupKeyWord("TAB 100", 601).result, -1);
  // CRLF types two characters, so 100 of them at 300 ms is 200 keys and 60000 ms.
  EXPECT_EQ(LookupKeyWord("CRLF 100", 300).text, "S:100>\r\n");
  EXPECT_EQ(LookupKeyWord("CRLF 100", 301).result, -1);
  // A delay of 0 still costs each key its millisecond.
  EXPECT_EQ(LookupKeyWord("TAB 60001", 0).result, -1);
}

// Exactly the listed codes return 1, and every other code from 0 to 255 returns 0.
TEST(IsExtendedKeyTest, ExactlyTheListedCodes) {
  for (int vk = 0; vk < 256; ++vk) {
    const bool listed = (vk >= 33 && vk <= 40) || vk == 44 || vk == 45 || vk == 46 || vk == 91 ||
                        vk == 92 || vk == 93 || vk == 111 || vk == 144;
    EXPECT_EQ(IsExtendedKey(vk), listed ? 1 : 0) << vk;
  }
}

TEST(LeadingIntegerTest, ReadsTheLeadingNumberOnly) {
  // An optional sign and the digits after it are read up to the first other character; no leading
  // digit gives 0, and values beyond the int range clamp to the largest or smallest int.
  EXPECT_EQ(LeadingInteger("12ab"), 12);
  EXPECT_EQ(LeadingInteger("-7"), -7);
  EXPECT_EQ(LeadingInteger("3.99"), 3);
  EXPECT_EQ(LeadingInteger("x1"), 0);
  EXPECT_EQ(LeadingInteger("99999999999999"), 2147483647);
  EXPECT_EQ(LeadingInteger("-99999999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace vnt
