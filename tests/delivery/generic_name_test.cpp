/*
 * Checks that ExpandName replaces dollar-prefixed date and time names in a file or folder name
 * with values from a local time, and that CreateFolderPath builds every missing folder of a path.
 * The table test passes each row's text and folder flag together with the fixed kThursday. A
 * second test sets the program clock through SetClockSource and resets it with an empty function
 * so that later tests see the normal clock. The folder tests work inside a TempDir that each test
 * owns.
 */
#include "delivery/generic_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

// Thursday 3 February 2005, 14:05:09; the table expects day of year 034, weekday 4 and week 05 for
// it.
constexpr LocalTime kThursday{2005, 2, 3, 14, 5, 9, 0};

// One table row: name becomes the gtest case name, and folder_flag 1 asks for a folder that ends
// in a separator while 0 leaves a file name as it is apart from its variables.
struct NameCase {
  const char* name;
  std::string text;
  int folder_flag;
  std::string expected;
};

class ExpandNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(ExpandNameTable, Expands) {
  EXPECT_EQ(ExpandName(GetParam().text, GetParam().folder_flag, kThursday), GetParam().expected);
}

// The flag-1 rows give the folder rule: trailing blanks are removed, then a backslash is appended
// unless the text already ends in a backslash or slash, so /srv/$YEAR becomes /srv/2005\.
INSTANTIATE_TEST_SUITE_P(
    Names, ExpandNameTable,
    testing::Values(NameCase{"DailyFile", "LOG_$YEAR$MONTH$DAY.TXT", 0, "LOG_20050203.TXT"},
                    // A longer name is replaced before the name it begins with.
                    NameCase{"YearDayBeforeYear", "$YEARDAY-$YEAR", 0, "034-2005"},
                    NameCase{"DayNameBeforeDay", "$DAYNAME-$DAY", 0, "Thursday-03"},
                    NameCase{"WeekDayBeforeWeek", "$WEEKDAY-$WEEK", 0, "4-05"},
                    NameCase{"TimeParts", "$HOUR$MINUTE$SECOND$AM_PM", 0, "140509PM"},
                    NameCase{"EveryOccurrence", "$DAY$DAY", 0, "0303"},
                    NameCase{"CaseSensitive", "$year $Day", 0, "$year $Day"},
                    NameCase{"UnknownDollarKept", "$$X$", 0, "$$X$"},
                    NameCase{"SubFolderInName", "$YEAR\\$MONTH.TXT", 0, "2005\\02.TXT"},
                    NameCase{"FileKeepsTrailingBlank", "A.TXT ", 0, "A.TXT "},
                    NameCase{"FolderGetsSeparator", "C:\\VAZORO\\LOGFILE", 1,
                             "C:\\VAZORO\\LOGFILE\\"},
                    NameCase{"FolderKeepsSingleSeparator", "C:\\DATA\\", 1, "C:\\DATA\\"},
                    NameCase{"FolderTrailingBlanksRemoved", "C:\\DATA   ", 1, "C:\\DATA\\"},
                    NameCase{"FolderEndingInSlash", "/srv/logs/", 1, "/srv/logs/"},
                    NameCase{"FolderWithVariables", "/srv/$YEAR", 1, "/srv/2005\\"}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

// Without a time argument ExpandName reads the clock source; 1 January 2018 gives Monday and week
// 00.
TEST(ExpandName, ReadsTheProgramClock) {
  SetClockSource([] { return LocalTime{2018, 1, 1, 0, 0, 0, 0}; });
  EXPECT_EQ(ExpandName("$DAYNAME $WEEK", 0), "Monday 00");
  // An empty function restores the normal clock so later tests are not pinned to this date.
  SetClockSource({});
}

TEST(CreateFolderPath, CreatesEveryMissingFolderWithEitherSeparator) {
  test::TempDir dir;
  // Slash and backslash are mixed so that each is shown to split folders; the trailing backslash
  // closes the last folder c.
  const std::string path = dir.str() + "/a\\b/c\\";
  EXPECT_EQ(CreateFolderPath(path), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a\\"));
  // Existing folders are fine, and so is a path without a trailing separator.
  EXPECT_EQ(CreateFolderPath(path), 1);
  // A path that does not end in a separator still has its last part created as a folder.
  EXPECT_EQ(CreateFolderPath(dir.str() + "/a/d"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/d"));
}

TEST(CreateFolderPath, FailsWhenAFileBlocksThePath) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "x");
  // A regular file in the middle of the path makes the call return 0, and so does an empty path.
  EXPECT_EQ(CreateFolderPath(dir.str() + "/file/sub/"), 0);
  EXPECT_EQ(CreateFolderPath(""), 0);
  // An existing object at the end counts as success, file or not.
  EXPECT_EQ(CreateFolderPath(dir.str() + "/file"), 1);
}

}  // namespace
}  // namespace vnt
