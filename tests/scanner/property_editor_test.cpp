// The scanner properties editor without windows: the byte codec of the item tags, the
// parameter list file, and the read and write passes against the emulator.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scanner/parameter_list.h"
#include "scanner/parameter_tag.h"
#include "scanner/property_passes.h"
#include "tests/scanner/scl_test_library.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"
#include "tools/scanner-sim/scanner_device.h"

namespace vnt {
namespace {

TEST(ParameterTagTest, DecodesBytesByTag) {
  struct Row {
    int value;
    const char* tag;
    const char* shown;
  } rows[] = {
      {0, "", "0"},  // the read pass substitutes the Enable/Disable list for an empty tag
      {1, "1=Enable|0=Disable", "Enable"},
      {0, "1=Enable|0=Disable", "Disable"},
      {200, "NR: seconds", "200"},
      {200, "  NR:", "200"},
      {7, "--", "7"},
      {200, "0=Off|200=Max", "Max"},
      {2, "0=Off|1=Low|2=Medium|3=High", "Medium"},
      {2, "0=Off| 2 =Two words here", "Two words here"},
      {5, "0=Off|1=On", "***err*** =  5 tag: 0=Off|1=On"},
      // A single entry without '|' is no list at all.
      {1, " 1=On", "***err*** =  1 tag:  1=On"},
      // The list ends at the first empty entry.
      {2, "0=A||2=C", "***err*** =  2 tag: 0=A||2=C"},
      // An entry without a number in front matches nothing (not value 0).
      {0, "x=Bad|0=Zero", "Zero"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(DecodeParameter(static_cast<uint8_t>(row.value), row.tag), row.shown);
  }
}

TEST(ParameterTagTest, EncodesShownTextsByTag) {
  struct Row {
    const char* shown;
    const char* tag;
    int byte;  // -1: no byte
  } rows[] = {
      {"Enable", "1=Enable|0=Disable", 1},
      {"DISABLE", "1=Enable|0=Disable", 0},
      {"  medium ", "0=Off|1=Low|2=Medium|3=High", 2},
      {"Max", "0=Off|200=Max", 200},
      {"200", "NR: seconds", 200},
      {" 12.7 ", "--", 12},
      {"0", "NR:", 0},
      {"255", "NR:", 255},
      // Numbers that are no byte, and texts that are no number, send nothing.
      {"256", "NR:", -1},
      {"-1", "NR:", -1},
      {"", "NR:", -1},
      {"abc", "NR:", -1},
      {"0x10", "NR:", -1},
      {"1e2", "NR:", -1},
      {"Loud", "0=Off|1=Low", -1},
      {"On", "1=On", -1},
      {"Enable", "", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.shown) + " / " + row.tag);
    std::optional<uint8_t> byte = EncodeParameter(row.shown, row.tag);
    if (row.byte < 0) {
      EXPECT_FALSE(byte.has_value());
    } else {
      ASSERT_TRUE(byte.has_value());
      EXPECT_EQ(*byte, row.byte);
    }
  }
}

TEST(ParameterTagTest, ProgressSpreadsRowsAndShows99AtTheEnds) {
  EXPECT_EQ(ReadProgress(0, 1), 99);
  EXPECT_EQ(ReadProgress(0, 2), 99);  // 100 is above 99
  EXPECT_EQ(ReadProgress(0, 3), 50);
  EXPECT_EQ(ReadProgress(2, 3), 99);    // 150
  EXPECT_EQ(ReadProgress(0, 201), 1);   // 0.5 rounds away from zero
  EXPECT_EQ(ReadProgress(0, 202), 99);  // 0.4975 rounds to 0, below 1
  EXPECT_EQ(ReadProgress(68, 70), 99);
  EXPECT_EQ(ReadProgress(67, 70), 99);  // 98.55 rounds to 99
  EXPECT_EQ(ReadProgress(66, 70), 97);
}

class ParameterListTest : public ::testing::Test {
 protected:
  ParameterList Read(const std::string& content, int room = kParameterRows) {
    test::WriteFile(dir_ / "propeng.ini", content);
    return ReadParameterList((dir_ / "propeng.ini").string(), room);
  }
  test::TempDir dir_;
};

TEST_F(ParameterListTest, MalformedRowsAreLeftOutWithALineEach) {
  ParameterList list = Read(
      "[props]\n"
      "Name1=Volume\nParam1=1\nTag1=0=Off|1=Low\nDesc1=Loudness\n"
      "Name2=Too big\nParam2=300\n"
      "Name3=No number\n"
      "Name4=Not a number\nParam4=abc\n"
      "Name5=Single entry\nParam5=5\nTag5=1=On\n"
      "Name6=Bad entry\nParam6=6\nTag6=0=Off|x=On\n"
      "Name7=Entry above a byte\nParam7=7\nTag7=0=Off|256=On\n"
      "Name8=\nParam8=8\n"
      "Name9=Delay\nParam9=10\nTag9=NR: seconds\n"
      "Name10=Beep\nParam10=2\n");
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].name, "Volume");
  EXPECT_EQ(list.rows[0].number, 1);
  EXPECT_EQ(list.rows[0].tag, "0=Off|1=Low");
  EXPECT_EQ(list.rows[0].description, "Loudness");
  EXPECT_EQ(list.rows[1].name, "Delay");
  EXPECT_EQ(list.rows[2].tag, "");
  ASSERT_EQ(list.problems.size(), 7u);
  EXPECT_NE(list.problems[0].find("row 2 (Too big)"), std::string::npos) << list.problems[0];
  EXPECT_NE(list.problems[0].find("\"300\""), std::string::npos);
  EXPECT_NE(list.problems[1].find("no parameter number"), std::string::npos);
  EXPECT_NE(list.problems[3].find("single entry"), std::string::npos) << list.problems[3];
  EXPECT_NE(list.problems[4].find("\"x=On\""), std::string::npos) << list.problems[4];
  EXPECT_NE(list.problems[6].find("row 8"), std::string::npos);
}

TEST_F(ParameterListTest, CountRoomAndUnreadableFiles) {
  // Count names exactly the rows to read; a row it names without Name is reported.
  ParameterList counted = Read("[PROPS]\nCount=3\nName1=A\nParam1=1\nName3=C\nParam3=3\n");
  ASSERT_EQ(counted.rows.size(), 2u);
  ASSERT_EQ(counted.problems.size(), 1u);
  EXPECT_NE(counted.problems[0].find("1 row(s) without a Name"), std::string::npos)
      << counted.problems[0];

  // Rows beyond the room are left out with one line.
  std::string many = "[PROPS]\n";
  for (int n = 1; n <= 75; ++n) {
    many += "Name" + std::to_string(n) + "=P" + std::to_string(n) + "\nParam" + std::to_string(n) +
            "=" + std::to_string(n) + "\n";
  }
  ParameterList full = Read(many);
  EXPECT_EQ(full.rows.size(), 70u);
  EXPECT_EQ(full.rows.back().name, "P70");
  ASSERT_EQ(full.problems.size(), 1u);
  EXPECT_NE(full.problems[0].find("5 were left out"), std::string::npos) << full.problems[0];

  for (const std::string& content :
       {std::string("[OTHER]\nName1=A\nParam1=1\n"), std::string("\0\1\2[PROPS]", 10)}) {
    ParameterList none = Read(content);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.problems.size(), 1u);
  }
  ParameterList missing = ReadParameterList((dir_ / "absent.ini").string());
  EXPECT_TRUE(missing.rows.empty());
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_NE(missing.problems[0].find("not found"), std::string::npos);
}

// The shipped list describes exactly the emulator's parameters, and shows each factory value
// as a label or number of its own.
TEST(ShippedParameterListTest, MatchesTheEmulatorsFactoryTable) {
  ParameterList list =
      ReadParameterList(std::string(VANTREL_SOURCE_DIR) + "/packaging/propeng.ini");
  EXPECT_TRUE(list.problems.empty()) << list.problems.front();
  std::set<int> listed;
  for (const ParameterRow& row : list.rows) {
    EXPECT_TRUE(listed.insert(row.number).second) << "listed twice: " << row.number;
    EXPECT_FALSE(row.description.empty()) << row.name;
  }
  std::set<int> emulated;
  const std::array<uint8_t, 256> factory = sim::ScannerDevice::FactoryParameters();
  for (const sim::FactoryParameter& p : sim::ScannerDevice::ParameterTable()) {
    emulated.insert(p.number);
  }
  EXPECT_EQ(listed, emulated);
  for (const ParameterRow& row : list.rows) {
    const std::string shown =
        DecodeParameter(factory[row.number], row.tag.empty() ? kEnableDisableTag : row.tag);
    EXPECT_EQ(shown.find("***err***"), std::string::npos) << row.name << ": " << shown;
  }
}

// Rows in memory in place of the inspector's grid.
class MemoryGrid : public PropertyGrid {
 public:
  struct Row {
    std::string name;
    int number;
    std::string tag;
    std::string value;
    bool changed = false;
  };
  std::vector<Row> rows;
  std::vector<std::string> titles;
  std::function<void(int)> after_row;  // runs where the window would handle its events

  int Count() override { return static_cast<int>(rows.size()); }
  int Number(int row) override { return rows[row].number; }
  std::string Tag(int row) override { return rows[row].tag; }
  std::string Name(int row) override { return rows[row].name; }
  std::string Value(int row) override { return rows[row].value; }
  bool Changed(int row) override { return rows[row].changed; }
  void SetValue(int row, const std::string& value) override {
    rows[row].value = value;
    last_set_ = row;
  }
  void EnsureVisible(int) override {}
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void ProcessEvents() override {
    if (after_row) after_row(last_set_);
  }

 private:
  int last_set_ = -1;
};

// The emulator on COM1 with its port open through the release build of the library.
class PropertyPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<test::ScannerSimProcess>();
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    ASSERT_TRUE(lib_.Load(test::SclLibrary::Path("libscl135.so"))) << lib_.error;
    ASSERT_EQ(lib_.sclInit(0, 115200), 0);
    table_.sclWakeUp = lib_.sclWakeUp;
    table_.sclPowerDown = lib_.sclPowerDown;
    table_.sclGetParam = lib_.sclGetParam;
    table_.sclSetParam = lib_.sclSetParam;
  }
  void TearDown() override { lib_.Unload(); }

  std::unique_ptr<test::ScannerSimProcess> sim_;
  test::SclLibrary lib_;
  CommLibrary table_;
  SclCaller scl_{table_};
  test::RecordingUiPort ui_;
  std::atomic<int32_t> stop_{0};
  std::atomic<int32_t> abort_{0};
  PassStop pass_stop_{stop_, abort_};
};

TEST_F(PropertyPassesTest, ChangedRowsAreWrittenAndReadBack) {
  MemoryGrid grid;
  grid.rows = {{"Volume", 1, "0=Off|1=Low|2=Medium|3=High", "?"},
               {"Delay", 10, "NR: seconds", "?"},
               {"Beep", 2, "", "?"}};
  EXPECT_EQ(ReadParameters(grid, scl_, ui_, pass_stop_), 0);
  EXPECT_EQ(grid.rows[0].value, "Medium");
  EXPECT_EQ(grid.rows[1].value, "30");
  EXPECT_EQ(grid.rows[2].value, "Enable");
  EXPECT_EQ(grid.titles, (std::vector<std::string>{"Reading: 50%", "Reading: 99%", "Reading: 99%",
                                                   "Scanner Properties: "}));

  // Only changed rows are sent; the label in capitals and the number both encode.
  grid.rows[0].value = "HIGH";
  grid.rows[0].changed = true;
  grid.rows[1].value = "200";
  grid.rows[1].changed = true;
  grid.rows[2].value = "Disable";  // not marked changed: stays as the scanner has it
  EXPECT_EQ(WriteParameters(grid, scl_, ui_, pass_stop_), 0);
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(sim_->Control("PARAM 1"), "3");
  EXPECT_EQ(sim_->Control("PARAM 10"), "200");
  EXPECT_EQ(sim_->Control("PARAM 2"), "1");
  EXPECT_EQ(grid.titles.back(), "SetProperty: Delay = 200");

  for (auto& row : grid.rows) row.changed = false;
  ASSERT_EQ(ReadParameters(grid, scl_, ui_, pass_stop_), 0);
  EXPECT_EQ(grid.rows[0].value, "High");
  EXPECT_EQ(grid.rows[1].value, "200");
}

TEST_F(PropertyPassesTest, BadTextsAreReportedAndTheOtherRowsStillWritten) {
  MemoryGrid grid;
  grid.rows = {{"Delay", 10, "NR:", "300", true},
               {"Volume", 1, "0=Off|1=Low", "Loud", true},
               {"Beep", 2, "", "disable", true}};
  EXPECT_EQ(WriteParameters(grid, scl_, ui_, pass_stop_), 2);
  const auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "changed");
  EXPECT_EQ(boxes[0].text,
            "SetScannerProperty Failed:\r\nDelay\r\npropery hex: A\r\nNR: = 300\r\nDecoded:  255");
  EXPECT_EQ(boxes[0].style, kMbOk | kMbSystemModal);
  EXPECT_EQ(sim_->Control("PARAM 10"), "30");  // nothing sent for the bad rows
  EXPECT_EQ(sim_->Control("PARAM 1"), "2");
  EXPECT_EQ(sim_->Control("PARAM 2"), "0");
}

TEST_F(PropertyPassesTest, ARefusedReadEndsThePassAndCancelStopsBeforeTheNextRow) {
  // Parameter 300 is refused by the library: a box, and the rows after it keep their text.
  MemoryGrid grid;
  grid.rows = {{"Volume", 1, "0=Off|1=Low|2=Medium", "?"},
               {"Broken", 300, "NR:", "?"},
               {"Delay", 10, "NR:", "?"}};
  EXPECT_NE(ReadParameters(grid, scl_, ui_, pass_stop_), 0);
  EXPECT_EQ(grid.rows[0].value, "Medium");
  EXPECT_EQ(grid.rows[2].value, "?");
  ASSERT_EQ(ui_.Boxes().size(), 1u);
  EXPECT_EQ(ui_.Boxes()[0].text.rfind("sclGetParam Failed: ", 0), 0u) << ui_.Boxes()[0].text;
  EXPECT_EQ(grid.titles.back(), "Scanner Properties: ");

  // Cancel after the first row: the title keeps that row's percentage until the end.
  MemoryGrid cancelled;
  cancelled.rows = {{"A", 1, "NR:", "?"}, {"B", 2, "NR:", "?"}, {"C", 10, "NR:", "?"}};
  cancelled.after_row = [&](int row) {
    if (row == 0) stop_.store(1);
  };
  EXPECT_EQ(ReadParameters(cancelled, scl_, ui_, pass_stop_), 0);
  EXPECT_EQ(cancelled.rows[0].value, "2");
  EXPECT_EQ(cancelled.rows[1].value, "?");
  EXPECT_EQ(cancelled.titles, (std::vector<std::string>{"Reading: 50%", "Scanner Properties: "}));

  // The program's exit stops a write pass the same way.
  stop_.store(0);
  abort_.store(1);
  MemoryGrid writing;
  writing.rows = {{"Delay", 10, "NR:", "99", true}};
  EXPECT_EQ(WriteParameters(writing, scl_, ui_, pass_stop_), 0);
  EXPECT_EQ(sim_->Control("PARAM 10"), "30");
}

}  // namespace
}  // namespace vnt
