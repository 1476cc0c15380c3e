// The promise the program keeps about the barcodes it carries: every barcode in the
// scanner reaches every enabled sink, byte for byte, or stays in the scanner (or in
// ODBCFAIL.TXT), and the output says so. Each test counts barcodes in against log lines
// and database rows out, with the emulator's own count as the judge of what stayed.

#include <sys/mount.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "tests/e2e/e2e_harness.h"

namespace vnt {
namespace {

using test::e2e::Contains;
using test::e2e::HeadlessE2eTest;
using test::e2e::Lines;
using test::e2e::SplitLines;
using test::e2e::Vantrel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `count` barcodes "B0001..." of `length` characters each, in fixture lines.
std::string Barcodes(int count, size_t length = 13) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string code = "B" + std::to_string(10000 + i).substr(1);
    code.resize(length, 'x');
    text += "3 - " + code + "\n";
  }
  return text;
}

// Counts of each first field (the barcode) in lines "barcode,..." of a log.
std::map<std::string, int> CountByBarcode(const Lines& lines) {
  std::map<std::string, int> counts;
  for (const auto& line : lines) ++counts[line.substr(0, line.find(','))];
  return counts;
}

class NothingLostE2eTest : public HeadlessE2eTest {
 protected:
  // A program directory of the test's own (copies of the program and the library it
  // loads), so that ODBCCON.TXT and ODBCFAIL.TXT beside the program are the test's.
  std::string PrivateProgram(const std::string& statement_template = "") {
    const fs::path prog = dir_ / "prog";
    fs::create_directories(prog);
    for (const char* file : {"vantrel", "libscl135.so"}) {
      fs::copy_file(fs::path(VANTREL_PROGRAM_DIR) / file, prog / file,
                    fs::copy_options::overwrite_existing);
    }
    if (!statement_template.empty()) {
      test::WriteFile(prog / "ODBCCON.TXT", "DRIVER={SQLite3};DATABASE=" +
                                                (dir_ / "rows.db").string() + ";TIMEOUT=5000;\r\n" +
                                                statement_template + "\r\n");
    }
    return (prog / "vantrel").string();
  }
  void CreateTable() {
    ASSERT_EQ(std::system(("sqlite3 " + (dir_ / "rows.db").string() +
                           " 'CREATE TABLE BARCODES (CODE TEXT)'")
                              .c_str()),
              0);
  }
  Lines Rows() {
    const std::string out = (dir_ / "rows.txt").string();
    std::system(("sqlite3 " + (dir_ / "rows.db").string() + " 'SELECT CODE FROM BARCODES' > " +
                 out)
                    .c_str());
    return SplitLines(test::ReadFile(out));
  }
  // vnt.ini with the usual port, rate and log folder, each replaced when `keys` names it.
  void SettingsWith(std::map<std::string, std::string> keys) {
    keys.emplace("COM", "COM1");
    keys.emplace("COMBaudRate", "115200");
    keys.emplace("LOG_DIR", (dir_ / "log").string());
    std::string text = "[VANTREL]\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    test::WriteFile(dir_ / "vnt.ini", text);
  }
  // Waits until `pred` holds for the log's lines.
  template <typename Pred>
  bool AwaitLog(Pred pred, std::chrono::milliseconds timeout = 30s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred(LogLines())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
};

constexpr const char* kInsert = "INSERT INTO BARCODES (CODE) VALUES ('BARCODE')";

TEST_F(NothingLostE2eTest, BarcodesScannedDuringALongDownloadAreNeverClearedUnseen) {
  // 40 barcodes of 40 bytes at 2400 baud: the transfer lasts several seconds.
  StartScanner(Barcodes(40, 40), {"--baud", "2400"});
  const std::string program = PrivateProgram(kInsert);
  CreateTable();
  SettingsWith({{"COMBaudRate", "2400"}, {"MULTI_ODBC_MODE", "1"}});
  Vantrel run(dir_, Args({"--auto"}), {}, program);
  ASSERT_TRUE(AwaitState("reads", [](long n) { return n >= 1; }));
  ASSERT_EQ(sim_->Control("ADD 3 - LATE-ONE"), "OK 41");
  ASSERT_TRUE(AwaitLog([](const Lines& log) { return log.size() >= 41; }, 60s))
      << test::ReadFile(dir_ / "out.txt");
  ASSERT_TRUE(AwaitState("count", [](long n) { return n == 0; }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  auto counts = CountByBarcode(LogLines());
  EXPECT_EQ(counts.size(), 41u);
  for (const auto& [code, n] : counts) EXPECT_EQ(n, 1) << code;
  EXPECT_EQ(counts.count("LATE-ONE"), 1u);
  EXPECT_EQ(Rows().size(), 41u);
}

TEST_F(NothingLostE2eTest, EveryByteOfALongOrBinaryBarcodeArrives) {
  StartScanner("3 - plain\n3 - a\\x00b\\x80\\xffc\n3 - long\n", {"--fault", "long:3:1500"});
  ASSERT_EQ(sim_->Control("PARAM 15 1"), "OK");
  Settings("LOG_FIELDS=BARCODE\n");
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  Lines log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "plain");
  EXPECT_EQ(log[1], std::string("a\0b\x80\xff" "c", 6));
  EXPECT_EQ(log[2], "long" + std::string(1496, 'L'));
  // Delivered whole, so the scanner with auto-clear on forgot the read.
  EXPECT_EQ(sim_->StateValue("count"), 0);
}

TEST_F(NothingLostE2eTest, KilledMidDeliveryTheScannerStillHoldsEverything) {
  // The database sink on SQLite is slow enough to be caught in the middle.
  StartScanner(Barcodes(300));
  ASSERT_EQ(sim_->Control("PARAM 15 1"), "OK");
  const std::string program = PrivateProgram(kInsert);
  CreateTable();
  Settings("MULTI_ODBC_MODE=1\n");
  {
    Vantrel run(dir_, Args({"--read"}), {}, program);
    ASSERT_TRUE(AwaitLog([](const Lines& log) { return log.size() >= 10; }));
    run.Signal(SIGKILL);
    run.Wait();
  }
  ASSERT_LT(LogLines().size(), 300u) << "the read ended before the kill";
  EXPECT_EQ(sim_->StateValue("count"), 300);
  // The next read delivers everything and only then lets the scanner forget it. The
  // barcodes delivered before the kill arrive again: a sink and the scanner cannot commit
  // together, so the program chooses a second copy over a lost barcode.
  Vantrel again(dir_, Args({"--read"}), {}, program);
  ASSERT_EQ(again.Wait(60s), 0) << again.Err();
  EXPECT_EQ(sim_->StateValue("count"), 0);
  EXPECT_EQ(CountByBarcode(LogLines()).size(), 300u);
  std::set<std::string> rows;
  for (const auto& row : Rows()) rows.insert(row);
  EXPECT_EQ(rows.size(), 300u);
}

TEST_F(NothingLostE2eTest, AFullDiskLeavesWholeLinesAndEveryBarcodeInTheScanner) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs as root)";
  StartScanner(Barcodes(3000));
  ASSERT_EQ(sim_->Control("PARAM 15 1"), "OK");
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  SettingsWith({{"LOG_DIR", small.string()}});
  Vantrel run(dir_, Args({"--read"}));
  const int status = run.Wait(60s);
  const std::string text = test::ReadFile(small / "VNT_LOG.TXT");
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(status, 1);
  EXPECT_NE(run.Err().find("Can't write file"), std::string::npos) << run.Err();
  EXPECT_EQ(sim_->StateValue("count"), 3000);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.ends_with("\r\n"));
  for (const auto& line : SplitLines(text, "\r\n")) {
    EXPECT_TRUE(line.starts_with("B") && std::count(line.begin(), line.end(), ',') == 4) << line;
  }
  // With room again, the read delivers all of them and the scanner forgets them.
  Settings();
  Vantrel again(dir_, Args({"--read"}));
  ASSERT_EQ(again.Wait(60s), 0) << again.Err();
  EXPECT_EQ(LogLines().size(), 3000u);
  EXPECT_EQ(sim_->StateValue("count"), 0);
}

TEST_F(NothingLostE2eTest, TransferHungUpPartWayIsReadAgainWhenTheScannerIsBack) {
  StartScanner(Barcodes(200), {"--fault", "hangup:3"});
  Settings();
  Vantrel run(dir_, Args({"--auto"}));
  ASSERT_TRUE(run.AwaitPrefix("Connection to the scanner lost:", 30s)) << run.Err();
  ASSERT_TRUE(run.AwaitLine("Connection to the scanner restored.", 1, 30s));
  ASSERT_TRUE(AwaitState("count", [](long n) { return n == 0; }, 30s));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  auto counts = CountByBarcode(LogLines());
  EXPECT_EQ(counts.size(), 200u);
  for (const auto& [code, n] : counts) EXPECT_EQ(n, 1) << code;
}

TEST_F(NothingLostE2eTest, AClearRefusedTwiceIsRetriedAloneAndNothingIsReadTwice) {
  StartScanner(Barcodes(30), {"--fault", "clearfail:1:2"});
  Settings();
  Vantrel run(dir_, Args({"--auto"}));
  ASSERT_TRUE(AwaitState("count", [](long n) { return n == 0; }, 30s));
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 2));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  Lines out = run.Out();
  EXPECT_EQ(std::count(out.begin(), out.end(), "Invalid Command Number!"), 2);
  EXPECT_EQ(sim_->StateValue("reads"), 1);
  EXPECT_EQ(LogLines().size(), 30u);
}

// Sinks that cannot deliver: the read fails and the scanner keeps every barcode.
struct UndeliverableCase {
  const char* name;
  const char* settings;
  bool database;
  const char* line;  // what the output says
};

class UndeliverableE2eTest : public NothingLostE2eTest,
                             public testing::WithParamInterface<UndeliverableCase> {};

TEST_P(UndeliverableE2eTest, ReadFailsAndTheScannerKeepsEverything) {
  const UndeliverableCase& c = GetParam();
  StartScanner(Barcodes(21));
  ASSERT_EQ(sim_->Control("PARAM 15 1"), "OK");
  std::string program;
  if (c.database) {
    // No such database driver, and the dead-letter file cannot be written (a folder).
    program = PrivateProgram(kInsert);
    test::WriteFile(dir_ / "prog" / "ODBCCON.TXT", "DRIVER={No Such Driver};\r\n" +
                                                       std::string(kInsert) + "\r\n");
    fs::create_directories(dir_ / "prog" / "ODBCFAIL.TXT");
  }
  Settings(c.settings);
  Vantrel run(dir_, Args({"--read"}), {"DISPLAY=:8917"}, program);
  EXPECT_EQ(run.Wait(), 5) << run.Err();
  EXPECT_EQ(sim_->StateValue("count"), 21);
  EXPECT_EQ(sim_->StateValue("forgets"), 0);
  EXPECT_EQ(sim_->StateValue("clears"), 0);
  Lines out = run.Out();
  EXPECT_TRUE(Contains(out, c.line)) << test::ReadFile(dir_ / "out.txt");
  EXPECT_TRUE(Contains(out, "Data kept in the scanner: 0 of 21 barcode(s) delivered."));
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, UndeliverableE2eTest,
    testing::Values(
        UndeliverableCase{"KeystrokesAloneWithoutADisplay", "MULTI_FILE_MODE=0\nMULTI_KEYB_MODE=1\n",
                          false,
                          "Keystrokes not sent: no X display is available (an X11 session is "
                          "needed)."},
        UndeliverableCase{"DatabaseAloneGoneAndNoDeadLetterFile",
                          "MULTI_FILE_MODE=0\nMULTI_ODBC_MODE=1\n", true,
                          "ODBC Mode temporarly disabled because of an error."}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vnt
