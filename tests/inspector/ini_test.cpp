// The property list file: rows from the sample file, refused files, and writing it back.
#include <gtest/gtest.h>

#include <string>

#include "tests/inspector/inspector_fixture.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {
namespace {

using namespace std::string_literals;

// The fixture directory is a compile-time string literal joined to the file name by literal
// concatenation.
const std::string kSample = VANTREL_FIXTURE_DIR "/propeng-sample.ini";

using IniTest = InspectorTest;

TEST_F(IniTest, SampleFileGivesRowsWithParameterTagAndEditor) {
  lib.PropIns_AllocateSpace(70);
  // A successful load returns the number of rows loaded; failures return a PROPINS_E_ code.
  ASSERT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", kSample.c_str()), 5);
  ASSERT_EQ(lib.PropIns_GetCount(), 5);
  struct Row {
    std::string name;
    int32_t param;
    std::string tag;
    int32_t kind;
    std::string items;
    std::string value;
    std::string desc;
    int32_t read_only;
  };
  // The Param number of each row is stored as its user data. Only the fourth row is read-only.
  // After a load every changed flag is 0, so loading is not counted as an edit.
  const Row rows[] = {
      {"Beeper volume", 1, "0=Off|1=Low|2=Medium|3=High", PROPINS_KIND_LIST, "Off|Low|Medium|High",
       "", "Loudness of the good-read beep.", 0},
      // Keys in any letter case; quotes keep the blanks of a value.
      {"Beep on good read", 2, "", PROPINS_KIND_LIST, "Enable|Disable", "",
       "  Beep after every barcode read.  ", 0},
      {"Power-off delay", 10, "NR: seconds, 0 keeps the scanner on", PROPINS_KIND_TEXT, "", "30",
       "Seconds without a key press before the scanner switches off.", 0},
      {"Auto-clear after download", 15, "--", PROPINS_KIND_TEXT, "", "", "", 1},
      {"Ruler colour", 200, "", PROPINS_KIND_COLOR, "", "#ff8800", "Colour of the aiming line.", 0},
  };
  for (int i = 0; i < 5; ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(lib.Name(i), r.name) << i;
    EXPECT_EQ(lib.UserData(i), r.param) << i;
    EXPECT_EQ(lib.Tag(i), r.tag) << i;
    EXPECT_EQ(lib.PropIns_GetPropertyItemType(i), r.kind) << i;
    EXPECT_EQ(lib.Items(i), r.items) << i;
    EXPECT_EQ(lib.Value(i), r.value) << i;
    EXPECT_EQ(lib.Desc(i), r.desc) << i;
    EXPECT_EQ(lib.PropIns_GetReadOnlyFlag(i), r.read_only) << i;
    EXPECT_EQ(lib.PropIns_GetPropertyChangedFlag(i), 0) << i;
  }
}

TEST_F(IniTest, RowsBeyondTheSpaceAreRefusedAndTheRestLoads) {
  lib.PropIns_AllocateSpace(2);
  // Running out of space reports PROPINS_E_SPACE but keeps the rows that fit: with space 2, rows
  // one and two stay.
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", kSample.c_str()), PROPINS_E_SPACE);
  ASSERT_EQ(lib.PropIns_GetCount(), 2);
  EXPECT_EQ(lib.Name(1), "Beep on good read");
}

TEST_F(IniTest, MissingOrMalformedFilesGiveAnEmptyGrid) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    int32_t expected;
  };
  // An empty content means no file is written. The "binary" case uses the s suffix so the embedded
  // NUL stays in the std::string; a plain literal would end at it. The largest accepted Count is
  // 4096. One bad later row fails the whole load.
  const Case cases[] = {
      {"no file", "", PROPINS_E_FILE},
      {"no PROPS section", "[OTHER]\nName1=x\n", PROPINS_E_FORMAT},
      {"binary", "[PROPS]\nName1=a\0b\n"s, PROPINS_E_FORMAT},
      {"parameter not a number", "[PROPS]\nName1=a\nParam1=twelve\n", PROPINS_E_FORMAT},
      {"parameter beyond 32 bits", "[PROPS]\nName1=a\nParam1=4294967296\n", PROPINS_E_FORMAT},
      {"unknown kind", "[PROPS]\nName1=a\nKind1=9\n", PROPINS_E_FORMAT},
      {"read-only not 0 or 1", "[PROPS]\nName1=a\nReadOnly1=yes\n", PROPINS_E_FORMAT},
      {"count not a number", "[PROPS]\nCount=2x\nName1=a\nName2=b\n", PROPINS_E_FORMAT},
      {"negative count", "[PROPS]\nCount=-1\n", PROPINS_E_FORMAT},
      {"count beyond the maximum", "[PROPS]\nCount=4097\n", PROPINS_E_FORMAT},
      {"count names a missing row", "[PROPS]\nCount=3\nName1=a\nName2=b\n", PROPINS_E_FORMAT},
      {"a later row is bad", "[PROPS]\nName1=a\nName2=b\nParam2=\n", PROPINS_E_FORMAT},
  };
  for (const Case& c : cases) {
    // Rows of an earlier file never survive a failed load.
    lib.PropIns_AllocateSpace(70);
    ASSERT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", kSample.c_str()), 5);
    const auto path = dir / "propeng.ini";
    std::filesystem::remove(path);
    if (!c.content.empty()) WriteFile(path, c.content);
    EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", path.c_str()), c.expected) << c.what;
    EXPECT_EQ(lib.PropIns_GetCount(), 0) << c.what;
  }
  // A folder given as the file path fails as a file error, not a format error.
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", dir.str().c_str()), PROPINS_E_FILE) << "folder";
}

TEST_F(IniTest, CountLimitsRowsAndRowsStopAtTheFirstGap) {
  TempDir dir;
  lib.PropIns_AllocateSpace(70);
  // Section and key names match in any letter case. Count=1 stops loading after Name1 even though
  // Name2 is present.
  WriteFile(dir / "a.ini", "[props]\nCOUNT=1\nName1=a\nName2=ignored\n");
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", (dir / "a.ini").c_str()), 1);
  // A UTF-8 byte order mark and CRLF line ends are accepted. Name3 is missing, so loading stops
  // there and Name4 is ignored, leaving 2 rows.
  WriteFile(dir / "b.ini", "\xEF\xBB\xBF[PROPS]\r\nName1=a\r\nName2=b\r\nName4=after a gap\r\n");
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", (dir / "b.ini").c_str()), 2);
  EXPECT_EQ(lib.Name(1), "b");
  WriteFile(dir / "c.ini", "[PROPS]\nCount=0\n");
  // Count=0 is a successful load of zero rows.
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", (dir / "c.ini").c_str()), 0);
  // A file written in an 8-bit code page reads as Latin-1.
  WriteFile(dir / "d.ini", "[PROPS]\nName1=K\xE4se\n");
  // The single byte 0xE4 is read as Latin-1 'ä' and stored as UTF-8.
  EXPECT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", (dir / "d.ini").c_str()), 1);
  EXPECT_EQ(lib.Name(0), "Käse");
}

TEST_F(IniTest, SavedRowsLoadBackUnchangedAndTheRestOfTheFileIsKept) {
  TempDir dir;
  const auto path = dir / "propeng.ini";
  // The file already holds a comment, another section and a stale Name9 row. Saving must keep
  // everything before the [PROPS] section.
  WriteFile(path, "; hand-written\n[GENERAL]\nKeep=me\n[PROPS]\nName9=stale row\n");
  lib.PropIns_AllocateSpace(70);
  ASSERT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", kSample.c_str()), 5);
  lib.PropIns_SetPropertyValue(0, "Medium");
  lib.PropIns_SetPropertyDesc(1, "\"quoted\"");
  lib.PropIns_SetPropertyValue(2, "  padded  ");
  lib.PropIns_Add_FILE_Property("Script", "/tmp/a b.vbs", "", "VBS files (*.VBS)|*.VBS;");
  lib.PropIns_Add_EDIT_Property("Empty", "", "");

  // Saving returns the number of rows written: 5 loaded plus 2 added gives 7.
  ASSERT_EQ(lib.PropIns_SaveTo_Ini("PROPS", path.c_str()), 7);
  const std::string written = ReadFile(path);
  // rfind with start position 0 can only match at the beginning, so this checks that the file
  // starts with the kept text.
  EXPECT_EQ(written.rfind("; hand-written\n[GENERAL]\nKeep=me\n[PROPS]\n", 0), 0u) << written;

  // What was saved, read back into a fresh library.
  std::vector<std::vector<std::string>> saved;
  // Captures every field of every row as strings, so the state before saving and after reloading
  // compare as a whole.
  auto snapshot = [&] {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < lib.PropIns_GetCount(); ++i) {
      rows.push_back({lib.Name(i), lib.Value(i), lib.Desc(i), lib.Items(i), lib.Tag(i),
                      std::to_string(lib.UserData(i)),
                      std::to_string(lib.PropIns_GetPropertyItemType(i)),
                      std::to_string(lib.PropIns_GetReadOnlyFlag(i))});
    }
    return rows;
  };
  saved = snapshot();
  // Unloading and loading the library again drops all rows, so what follows comes only from the
  // saved file. Space must then be allocated again.
  lib.Unload();
  ASSERT_TRUE(lib.Load());
  lib.PropIns_AllocateSpace(70);
  ASSERT_EQ(lib.PropIns_LoadFrom_Ini("PROPS", path.c_str()), 7);
  // The round trip must keep quotes, padding blanks, a blank inside a file path and an empty
  // value.
  EXPECT_EQ(snapshot(), saved);
}

TEST_F(IniTest, SavingToAnUnwritablePlaceIsRefused) {
  lib.PropIns_AllocateSpace(1);
  lib.PropIns_Add_EDIT_Property("a", "", "");
  EXPECT_EQ(lib.PropIns_SaveTo_Ini("PROPS", "/nonexistent-dir/propeng.ini"), PROPINS_E_FILE);
  // A section name containing ']' and an empty path are refused as argument errors before any file
  // is touched; a missing folder is a file error.
  EXPECT_EQ(lib.PropIns_SaveTo_Ini("PR]OPS", "/tmp/never-written.ini"), PROPINS_E_ARG);
  EXPECT_EQ(lib.PropIns_SaveTo_Ini("PROPS", ""), PROPINS_E_ARG);
}

}  // namespace
}  // namespace vnt::test
