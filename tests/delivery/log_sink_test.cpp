/*
 * Tests LogSink, which appends one CRLF line per barcode record to a file whose folder and name
 * come from LogSettings with date variables expanded, creating folders as needed. The fixture maps
 * drive C of Windows-style paths to a temp directory through VANTREL_DRIVE_C and fixes the clock.
 * SetSettings, ResetPath and BeginRead then start a clean read. With HALTTIMER 0 the path computed
 * for a read's first barcode is kept until the next BeginRead, while with 1 each barcode computes
 * it again. ReadLogSettings reads the settings from a store, filling in defaults.
 */
#include "delivery/log_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/settings_store.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;

constexpr LocalTime kBeforeMidnight{2005, 2, 3, 23, 59, 59, 0};
constexpr LocalTime kAfterMidnight{2005, 2, 4, 0, 0, 1, 0};

BarcodeRecord Record(std::string barcode) {
  // An empty time stamp and fixed other fields make each written line predictable.
  return BarcodeRecord{std::move(barcode), "Ean13", "", "23:59:59 02/03/05", "01AB00FF1020304000"};
}

// Drive C of the settings maps to a fresh directory; the clock is the test's.
class LogSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old value is saved so that TearDown can restore it, or unset the variable if there was
    // none.
    const char* old = std::getenv("VANTREL_DRIVE_C");
    had_drive_ = old != nullptr;
    if (old) old_drive_ = old;
    setenv("VANTREL_DRIVE_C", dir_.str().c_str(), 1);
    SetTime(kBeforeMidnight);
    sink_.SetSettings(LogSettings{});
    // ResetPath drops any path left from earlier settings so the next Write computes its own.
    sink_.ResetPath();
    sink_.BeginRead();
  }
  void TearDown() override {
    SetClockSource({});
    sink_.SetSettings(LogSettings{});
    sink_.ResetPath();
    if (had_drive_) {
      setenv("VANTREL_DRIVE_C", old_drive_.c_str(), 1);
    } else {
      unsetenv("VANTREL_DRIVE_C");
    }
  }

  static void SetTime(LocalTime t) {
    SetClockSource([t] { return t; });
  }
  // halt_timer defaults to "1", so each barcode computes its path unless a test passes "0".
  void Use(std::string dir, std::string file, std::string halt_timer = "1",
                  std::string fields = "BARCODE") {
    LogSettings s;
    s.dir = std::move(dir);
    s.file = std::move(file);
    s.halt_timer = std::move(halt_timer);
    s.fields = std::move(fields);
    sink_.SetSettings(std::move(s));
  }
  // One barcode through the sink as the download hands it over.
  void Deliver(const std::string& barcode) {
    sink_.Write(Record(barcode));
    // Each barcode ends with FinishBarcode, the order in which a download hands records over.
    sink_.FinishBarcode();
  }
  std::string Content(const std::string& relative) const { return test::ReadFile(dir_ / relative); }

  test::TempDir dir_;
  test::RecordingContext context_;
  LogSink sink_{context_};
  bool had_drive_ = false;
  std::string old_drive_;
};

TEST_F(LogSinkTest, DefaultsAppendOneCrLfLinePerBarcodeOlderFirst) {
  sink_.SetSettings(LogSettings{});
  sink_.Write(Record("abc12"));
  sink_.Write(Record("{TAB}SYSTIME"));
  // The default folder C:\VAZORO\LOGFILE lands under the mapped drive C.
  EXPECT_EQ(sink_.CurrentPath(), dir_.str() + "/VAZORO/LOGFILE/VNT_LOG.TXT");
  // Values keep their bytes; the time stamp is empty, so two commas meet.
  EXPECT_EQ(Content("VAZORO/LOGFILE/VNT_LOG.TXT"),
            "abc12,Ean13,,23:59:59 02/03/05,01AB00FF1020304000\r\n"
            "{TAB}SYSTIME,Ean13,,23:59:59 02/03/05,01AB00FF1020304000\r\n");
}

TEST_F(LogSinkTest, TemplateTextIsUpperCasedAndTokensExpanded) {
  // Template text is upper-cased, so the lowercase barcode comes out as the text BARCODE, {tab}
  // becomes a tab and {DAYNAME} becomes THURSDAY, while the values xy and {day} keep their case
  // and bytes.
  Use("C:\\L", "F.TXT", "1", "barcode;BARCODE{tab}{DAYNAME}");
  sink_.Write(Record("xy"));
  Use("C:\\L", "F.TXT", "1", "id=SCANNERID;BARCODE");  // a line without tokens
  sink_.Write(Record("{day}"));
  EXPECT_EQ(Content("L/F.TXT"), "BARCODE;xy\tTHURSDAY\r\nID=01AB00FF1020304000;{day}\r\n");
}

struct PathCase {
  const char* name;
  std::string dir;
  std::string file;
  std::string expected;  // relative to drive C
};

class LogPathTable : public LogSinkTest, public testing::WithParamInterface<PathCase> {};

TEST_P(LogPathTable, ComputesPathAndCreatesFolders) {
  // Each row's expected path is relative to drive C, and trailing blanks are removed from both the
  // folder and the file name.
  Use(GetParam().dir, GetParam().file);
  sink_.Write(Record("1"));
  EXPECT_EQ(sink_.CurrentPath(), dir_.str() + "/" + GetParam().expected);
  EXPECT_EQ(Content(GetParam().expected), "1\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LogPathTable,
    testing::Values(
        PathCase{"DirEndingInSeparator", "C:\\DATA\\", "VNT_LOG.TXT", "DATA/VNT_LOG.TXT"},
        PathCase{"DirWithTrailingBlanks", "C:\\DATA   ", "VNT_LOG.TXT", "DATA/VNT_LOG.TXT"},
        PathCase{"DirWithForwardSlashes", "C:/DATA/SUB/", "A.TXT", "DATA/SUB/A.TXT"},
        PathCase{"DailyFileName", "C:\\VAZORO\\LOGFILE", "LOG_$YEAR$MONTH$DAY.TXT",
                 "VAZORO/LOGFILE/LOG_20050203.TXT"},
        PathCase{"SubFoldersInFileName", "C:\\LOGS", "$YEAR\\$MONTH\\$DAYNAME.TXT",
                 "LOGS/2005/02/Thursday.TXT"},
        PathCase{"FolderVariables", "C:\\$YEAR\\W$WEEK", "X.TXT", "2005/W05/X.TXT"},
        PathCase{"FileNameWithTrailingBlank", "C:\\D", "A.TXT ", "D/A.TXT"}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

TEST_F(LogSinkTest, NativeAbsoluteFolder) {
  Use(dir_.str() + "/native", "N.TXT");
  sink_.Write(Record("1"));
  EXPECT_EQ(sink_.CurrentPath(), dir_.str() + "/native/N.TXT");
  EXPECT_EQ(Content("native/N.TXT"), "1\r\n");
}

TEST_F(LogSinkTest, ReadCrossingMidnightSplitsUnlessTimerHalted) {
  // HALTTIMER "1": every barcode computes its path, so the read splits over two days.
  Use("C:\\L", "$DAY.TXT", "1");
  Deliver("a");
  SetTime(kAfterMidnight);
  Deliver("b");
  EXPECT_EQ(Content("L/03.TXT"), "a\r\n");
  EXPECT_EQ(Content("L/04.TXT"), "b\r\n");

  // HALTTIMER "0": the whole read stays in the file of its first barcode ...
  fs::remove_all(dir_ / "L");
  Use("C:\\L", "$DAY.TXT", "0");
  SetTime(kBeforeMidnight);
  sink_.BeginRead();
  Deliver("c");
  // After the first barcode of a halted read the recompute flag is 0.
  EXPECT_EQ(sink_.RecomputeFlag(), 0);
  SetTime(kAfterMidnight);
  Deliver("d");
  // Both barcodes land in the file of 3 February, although d was written after midnight.
  EXPECT_EQ(Content("L/03.TXT"), "c\r\nd\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "L/04.TXT"));
  // ... and the next read computes its path again.
  sink_.BeginRead();
  Deliver("e");
  EXPECT_EQ(Content("L/04.TXT"), "e\r\n");
}

TEST_F(LogSinkTest, FileDeletedDuringHaltedReadIsRecomputed) {
  Use("C:\\L", "$DAY.TXT", "0");
  Deliver("a");
  // Removing the kept file mid-read makes the next barcode compute its path anew, and it picks up
  // the new day.
  fs::remove(dir_ / "L/03.TXT");
  SetTime(kAfterMidnight);
  Deliver("b");
  EXPECT_EQ(Content("L/04.TXT"), "b\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "L/03.TXT"));

  // The same name: the file is simply created again.
  fs::remove(dir_ / "L/04.TXT");
  Deliver("c");
  EXPECT_EQ(Content("L/04.TXT"), "c\r\n");
}

TEST_F(LogSinkTest, FoldersRemovedBetweenBarcodesAreCreatedAgain) {
  Use("C:\\A\\B", "$YEAR\\F.TXT", "1");
  Deliver("a");
  // With HALTTIMER "1" the removed folders, including the $YEAR folder from the file name, are
  // created again for the next barcode.
  fs::remove_all(dir_ / "A");
  Deliver("b");
  EXPECT_EQ(Content("A/B/2005/F.TXT"), "b\r\n");
}

TEST_F(LogSinkTest, SettingsChangeTakesEffectWithNextComputedPath) {
  Use("C:\\L", "ONE.TXT", "0");
  Deliver("a");
  Use("C:\\L", "TWO.TXT", "0");
  // The settings change mid-read leaves the halted read in ONE.TXT; only the following BeginRead
  // moves to TWO.TXT.
  Deliver("b");  // the read keeps its file
  sink_.BeginRead();
  Deliver("c");
  EXPECT_EQ(Content("L/ONE.TXT"), "a\r\nb\r\n");
  EXPECT_EQ(Content("L/TWO.TXT"), "c\r\n");
}

TEST_F(LogSinkTest, FileThatCannotBeOpenedEndsTheProgram) {
  // A file named blocked sits where a folder is needed, so the log file cannot be opened.
  test::WriteFile(dir_ / "blocked", "x");
  Use("C:\\blocked", "VNT_LOG.TXT");
  // The sink prints Can't open file with the full path and exits with code 1, which the death test
  // checks in a child process.
  EXPECT_EXIT(sink_.Write(Record("1")), testing::ExitedWithCode(1),
              testing::HasSubstr("Can't open file " + dir_.str() + "/blocked/VNT_LOG.TXT\n"));

  // A folder that has the log file's own name cannot be opened as a file either.
  fs::create_directories(dir_ / "L/DIR.TXT");
  Use("C:\\L", "DIR.TXT");
  EXPECT_EXIT(sink_.Write(Record("1")), testing::ExitedWithCode(1),
              testing::HasSubstr("Can't open file " + dir_.str() + "/L/DIR.TXT\n"));
}

TEST(LogSettings, ReadFromSettingsFileWithDefaults) {
  test::TempDir dir;
  SettingsStore store;
  store.SetPath((dir / "vnt.ini").string(), dir.str() + "/");
  // With no settings file present, the defaults hold.
  EXPECT_EQ(ReadLogSettings(store).dir, "C:\\VAZORO\\LOGFILE");
  EXPECT_EQ(ReadLogSettings(store).fields, std::string(kDefaultLogFields));

  test::WriteFile(dir / "vnt.ini",
                  "[VANTREL]\nLOG_DIR=/srv/log\nLOG_FILE=$DAY.TXT\nLOG_FIELDS=BARCODE\n"
                  "HALTTIMER=0\n");
  const LogSettings s = ReadLogSettings(store);
  EXPECT_EQ(s.dir, "/srv/log");
  EXPECT_EQ(s.file, "$DAY.TXT");
  EXPECT_EQ(s.fields, "BARCODE");
  // HALTTIMER=0 keeps the path for the read, while default-constructed settings do not.
  EXPECT_TRUE(s.KeepsPathForRead());
  EXPECT_FALSE(LogSettings{}.KeepsPathForRead());

  // Only the first character counts, after blanks, tabs and line breaks.
  const std::pair<const char*, bool> halt_timers[] = {
      {"0", true},  {"01", true},  {"\" 0\"", true}, {"\"\t0x\"", true},
      {"1", false}, {"x0", false}, {"", false},      {"\" 1\"", false},
  };
  // Each value rewrites the whole file, so no row depends on another; quoted values such as " 0"
  // still count as 0.
  for (const auto& [value, keeps] : halt_timers) {
    test::WriteFile(dir / "vnt.ini", std::string("[VANTREL]\r\nHALTTIMER=") + value + "\r\n");
    EXPECT_EQ(ReadLogSettings(store).KeepsPathForRead(), keeps) << value;
  }
}

}  // namespace
}  // namespace vnt
