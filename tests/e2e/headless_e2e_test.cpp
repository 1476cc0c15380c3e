// The built `vantrel --headless` against scanner-sim and the real communication library,
// checked by its log files, its output and the emulator's state.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::e2e::Contains;
using test::e2e::HeadlessE2eTest;
using test::e2e::Lines;
using test::e2e::SplitLines;
using test::e2e::Vantrel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Matches the system-time field: three two-digit groups joined by colons, a space, then three
// two-digit groups joined by slashes.
const std::regex kSysTime(R"(\d\d:\d\d:\d\d \d\d/\d\d/\d\d)");

// In the log, the emulator's stamps lose their T separator and gain a space. The second barcode
// holds a space and a slash, which must be logged as they are.
TEST_F(HeadlessE2eTest, ManualReadLogsEveryBarcodeInStorageOrder) {
  StartScanner(
      "3 2024-03-01T10:15:00 4006381333931\n"
      "6 2024-03-01T10:15:07 abc-123 x/y\n"
      "4 2024-03-02T08:00:00 96385074\n");
  Settings();
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();

  Lines log = LogLines();
  ASSERT_EQ(log.size(), 3u) << test::ReadFile(dir_ / "log" / "VNT_LOG.TXT");
  EXPECT_TRUE(test::ReadFile(dir_ / "log" / "VNT_LOG.TXT").ends_with("\r\n"));
  const Lines barcodes = {"4006381333931", "abc-123 x/y", "96385074"};
  const Lines stamps = {"2024-03-01 10:15:00", "2024-03-01 10:15:07", "2024-03-02 08:00:00"};
  std::string scanner_id;
  for (size_t i = 0; i < 3; ++i) {
    // SplitLines produces no piece after a trailing separator, so a line with an empty last field
    // splits into four. The empty fifth field is put back here so that the scanner-id check
    // reports it.
    Lines fields = SplitLines(log[i], ",");
    if (fields.size() == 4) fields.push_back("");
    ASSERT_EQ(fields.size(), 5u) << log[i];
    EXPECT_EQ(fields[0], barcodes[i]);
    EXPECT_FALSE(fields[1].empty());
    EXPECT_EQ(fields[2], stamps[i]);
    EXPECT_TRUE(std::regex_match(fields[3], kSysTime)) << fields[3];
    // The scanner id is sixteen uppercase hex digits followed by "00". Every line must carry the
    // id of the first line, and the console must show that same id.
    EXPECT_TRUE(std::regex_match(fields[4], std::regex("[0-9A-F]{16}00"))) << fields[4];
    if (i == 0) scanner_id = fields[4];
    EXPECT_EQ(fields[4], scanner_id);
  }
  Lines out = run.Out();
  EXPECT_TRUE(Contains(out, "Scanner ID: " + scanner_id));
  EXPECT_TRUE(Contains(out, "Reading 3 Barcode(s)."));
  // Powering the scanner down is the last thing a manual read prints.
  EXPECT_EQ(out.back(), "Sending <Power Down> Command.");
  // A manual read clears nothing; at the end the scanner sleeps.
  EXPECT_EQ(sim_->StateValue("count"), 3);
  EXPECT_EQ(sim_->StateValue("clears"), 0);
  EXPECT_EQ(sim_->StateValue("asleep"), 1);
}

TEST_F(HeadlessE2eTest, ScannerWithoutClockLogsTheWholePacketAndNoTimeStamp) {
  // A "-" in the fixture gives a barcode no stamp, and --rtc 0 starts the emulator without a
  // clock.
  StartScanner("3 - 4006381333931\n", {"--rtc", "0"});
  Settings();
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  Lines log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  // 14 is the thirteen digits of the barcode plus its comma. The empty stamp field shows up as two
  // adjacent commas.
  EXPECT_EQ(log[0].substr(0, 14), "4006381333931,");
  EXPECT_NE(log[0].find(",,"), std::string::npos) << log[0];
}

TEST_F(HeadlessE2eTest, EmptyScannerRunsThePreReadActionOnly) {
  StartScanner("");
  Settings("PREEVENT=2\nPREOPSYSCOMMAND=touch " + (dir_ / "pre").string() +
           "\nPREOPSYSFOLDER=1\nPSTEVENT=2\nPSTOPSYSCOMMAND=touch " + (dir_ / "post").string() +
           "\nPSTOPSYSFOLDER=1\n");
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // The leading space is part of the program's output. With nothing to read, the pre-read action
  // runs, but the post-read action does not, and no log file is created.
  EXPECT_EQ(run.Out().back(), " 0 Barcode(s) in memory.");
  EXPECT_TRUE(fs::exists(dir_ / "pre"));
  EXPECT_FALSE(fs::exists(dir_ / "post"));
  EXPECT_FALSE(fs::exists(dir_ / "log" / "VNT_LOG.TXT"));
}

TEST_F(HeadlessE2eTest, PostReadActionRunsAfterTheLastBarcodeIsLogged) {
  StartScanner("3 - 111\n3 - 222\n");
  // The post-read command copies the log as it stands when the action runs.
  Settings("PSTEVENT=2\nPSTOPSYSCOMMAND=cp " + (dir_ / "log" / "VNT_LOG.TXT").string() + " " +
           (dir_ / "seen.txt").string() + "\nPSTOPSYSFOLDER=1\nPSTOPSYSPARMS=0\n");
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // Two lines in the copy prove the log already held both barcodes when the post-read action ran.
  EXPECT_EQ(SplitLines(test::ReadFile(dir_ / "seen.txt"), "\r\n").size(), 2u);
}

TEST_F(HeadlessE2eTest, ReadThatFailsOnceIsRetriedWithoutAnError) {
  StartScanner("3 - 111\n");
  Settings();
  // With no command on the command line, the program takes commands from standard input, which
  // Type writes to.
  Vantrel run(dir_, Args({}));
  run.Type("connect");
  ASSERT_TRUE(run.AwaitLine("Connected."));
  // The next request (the read) is answered as an unknown command; the retry succeeds.
  ASSERT_EQ(sim_->Control("FAULT unknown:1:1"), "OK");
  run.Type("read");
  ASSERT_TRUE(run.AwaitLine("Sending <Power Down> Command."));
  run.Type("quit");
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  Lines out = run.Out();
  // No console line may mention a failure, and the single barcode is logged once.
  for (const auto& line : out) EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(HeadlessE2eTest, ReadThatFailsThreeTimesIsReportedAndEndsWithStatus5) {
  StartScanner("3 - 111\n");
  Settings("PSTEVENT=2\nPSTOPSYSCOMMAND=touch " + (dir_ / "post").string() + "\n");
  // Set before the program starts, so every attempt of this run's read fails.
  ASSERT_EQ(sim_->Control("FAULT unknown:1:0"), "OK");
  Vantrel run(dir_, Args({"--read"}));
  // Status 5 is the read-failure exit, and the error lines come last. Neither the post-read
  // action's file nor the log folder may appear.
  ASSERT_EQ(run.Wait(), 5) << run.Err();
  Lines out = run.Out();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "ReadData Failed. Scanner Error Code -4");
  EXPECT_EQ(out.back(), "Invalid Command Number!");
  EXPECT_FALSE(fs::exists(dir_ / "post"));
  EXPECT_FALSE(fs::exists(dir_ / "log"));
}

class OneShotSignalE2eTest : public HeadlessE2eTest, public testing::WithParamInterface<int> {};

TEST_P(OneShotSignalE2eTest, SignalEndsAReadHeldUpByItsPreReadAction) {
  StartScanner("3 - 111\n");
  // The pre-read command is waited for and outlasts the test's patience by far.
  Settings("PREEVENT=2\nPREOPSYSCOMMAND=sleep 6\nPREOPSYSFOLDER=1\nPREOPSYSPARMS=0\n");
  Vantrel run(dir_, Args({"--read"}));
  // The request line shows the read has begun. The short sleep then gives it time to reach the
  // pre-read command before the signal arrives.
  ASSERT_TRUE(run.AwaitLine("Requesting Data ..."));
  std::this_thread::sleep_for(200ms);
  auto start = std::chrono::steady_clock::now();
  run.Signal(GetParam());
  // The run must end within four seconds, and under two after the signal, far short of the
  // six-second command. It ends with status 5 and an "interrupted" message on standard error.
  EXPECT_EQ(run.Wait(4s), 5) << run.Err();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_NE(run.Err().find("interrupted"), std::string::npos) << run.Err();
  EXPECT_FALSE(fs::exists(dir_ / "log"));
  // The barcode is still in the emulator, since nothing was read or cleared.
  EXPECT_EQ(sim_->StateValue("count"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, OneShotSignalE2eTest, testing::Values(SIGINT, SIGTERM),
                         [](const auto& row) {
                           return row.param == SIGINT ? "Sigint" : "Sigterm";
                         });

TEST_F(HeadlessE2eTest, AutoModeDownloadsLaterBarcodesClearsThemAndPollsOn) {
  StartScanner("");
  Settings();
  Vantrel run(dir_, Args({"--auto"}));
  ASSERT_TRUE(run.AwaitLine("Entering Auto Mode ..."));
  // At least four requests show that polling runs on the empty scanner before any barcode is
  // added.
  ASSERT_TRUE(AwaitState("requests", [](long n) { return n >= 4; }));
  for (const char* code : {"111", "222"}) {
    ASSERT_EQ(sim_->Control(std::string("ADD 3 - ") + code).substr(0, 2), "OK");
  }
  // AwaitLine counts across the whole output, so the 2 here and the 4 below show that the later
  // barcode produced new completions.
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 2));
  ASSERT_TRUE(AwaitState("count", [](long n) { return n == 0; }));
  EXPECT_TRUE(Contains(run.Out(), "Sending <Clear Data> Command To Scanner."));
  // It keeps polling: a later barcode is downloaded too.
  ASSERT_EQ(sim_->Control("ADD 3 - 333").substr(0, 2), "OK");
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 4));
  ASSERT_EQ(LogLines().size(), 3u);
  EXPECT_EQ(LogLines()[2].substr(0, 4), "333,");
  // In auto mode, SIGINT ends the run with status 0, whereas a signal during a one-shot read gives
  // status 5.
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 0);
  // Each clear forgot what its read carried.
  EXPECT_EQ(sim_->StateValue("forgets"), 2);
  EXPECT_EQ(sim_->StateValue("clears"), 0);
}

TEST_F(HeadlessE2eTest, AutoClearScannerForgetsEachReadOnceItIsDelivered) {
  StartScanner("3 - 111\n");
  ASSERT_EQ(sim_->Control("PARAM 15 1"), "OK");
  Settings();
  Vantrel run(dir_, Args({"--auto"}));
  // The awaited line confirms the program found the option that the emulator parameter set just
  // above turns on.
  ASSERT_TRUE(run.AwaitLine("Scanner Auto-Clear option Enabled."));
  // The download and the polling loop each report the completed read.
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 2));
  // The scanner forgot what it sent, so polling goes on without downloading it again.
  ASSERT_EQ(sim_->Control("ADD 3 - 222").substr(0, 2), "OK");
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 4));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  // With auto-clear, the program sends no Clear Data command at all.
  EXPECT_FALSE(Contains(run.Out(), "Sending <Clear Data> Command To Scanner."));
  // Each read was forgotten by a request sent after its delivery, never at the transfer.
  EXPECT_EQ(sim_->StateValue("clears"), 0);
  EXPECT_EQ(sim_->StateValue("forgets"), 2);
  EXPECT_EQ(sim_->StateValue("autoclears"), 0);
  EXPECT_EQ(sim_->StateValue("count"), 0);
  Lines log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].substr(0, 4), "111,");
  EXPECT_EQ(log[1].substr(0, 4), "222,");
}

TEST_F(HeadlessE2eTest, SigtermDuringPollingPowersTheScannerDownAndEnds) {
  StartScanner("");
  Settings();
  Vantrel run(dir_, Args({"--auto"}));
  ASSERT_TRUE(run.AwaitLine("Entering Auto Mode ..."));
  ASSERT_TRUE(AwaitState("requests", [](long n) { return n >= 4; }));
  // Taken before the signal, so a higher count afterwards proves that the shutdown itself put the
  // scanner to sleep.
  long sleeps = sim_->StateValue("sleeps");
  auto start = std::chrono::steady_clock::now();
  run.Signal(SIGTERM);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // The run must end within two seconds of SIGTERM, with nothing on standard error.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(run.Out().back(), "Automatic Polling Stoped.");
  EXPECT_EQ(run.Err(), "");
  EXPECT_GT(sim_->StateValue("sleeps"), sleeps);
  EXPECT_EQ(sim_->StateValue("asleep"), 1);
}

// One row per HALTTIMER value. one_file says whether every barcode must land in the file named at
// the start.
struct HaltTimerCase {
  const char* name;
  const char* halt_timer;
  bool one_file;
};

class HaltTimerE2eTest : public HeadlessE2eTest,
                         public testing::WithParamInterface<HaltTimerCase> {};

TEST_P(HaltTimerE2eTest, PerMinuteFileNameAcrossAMinuteBoundary) {
  std::string barcodes;
  for (int i = 0; i < 8; ++i) barcodes += "3 - " + std::to_string(100 + i) + "\n";
  StartScanner(barcodes);
  Settings(std::string("LOG_FILE=LOG_$HOUR$MINUTE.TXT\nHALTTIMER=") + GetParam().halt_timer + "\n");
  // The program's clock starts at 10:15:55 and moves on one second at every reading, so the
  // read crosses into 10:16.
  Vantrel run(dir_, Args({"--read"}), {"VANTREL_FAKE_CLOCK=2024-03-01T10:15:55,1000"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  Lines files;
  size_t lines = 0;
  // Counts lines across every file in the log folder, so the total is eight however the read was
  // split.
  for (const auto& entry : fs::directory_iterator(dir_ / "log")) {
    files.push_back(entry.path().filename().string());
    lines += LogLines(files.back()).size();
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(lines, 8u);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files[0], "LOG_1015.TXT");
  // With HALTTIMER=0, the name chosen at the start is kept for the whole read. With 1, the name is
  // worked out again for each barcode, so the minute change adds at least a second file.
  if (GetParam().one_file) {
    EXPECT_EQ(files, Lines{"LOG_1015.TXT"});
  } else {
    EXPECT_GE(files.size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, HaltTimerE2eTest,
                         testing::Values(HaltTimerCase{"KeepName", "0", true},
                                         HaltTimerCase{"NameEveryBarcode", "1", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HeadlessE2eTest, StartupInAutoModePollsWithTheStoredPort) {
  StartScanner("3 - 111\n");
  // Without a command, the stored AUTOMODE=1 alone starts polling on the COM1 that Settings
  // writes.
  Settings("AUTOMODE=1\n");
  Vantrel run(dir_, Args({}));
  ASSERT_TRUE(run.AwaitLine("Data reading completed successfully.", 2));
  ASSERT_TRUE(AwaitState("count", [](long n) { return n == 0; }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(LogLines().size(), 1u);
  // A successful start keeps the stored auto mode as it was.
  EXPECT_NE(Ini().find("AUTOMODE=1"), std::string::npos);
}

TEST_F(HeadlessE2eTest, StartupInAutoModeWithoutScannerFallsBackToManual) {
  Settings("AUTOMODE=1\n", "COM9");
  // The environment entry for COM9 names a path that does not exist, so no scanner answers there.
  Vantrel run(dir_, Args({}), {"VANTREL_SCL_COM9=" + (dir_ / "no-such-device").string()});
  // The library version line ends start-up, so by this point the fallback has already happened.
  ASSERT_TRUE(run.AwaitPrefix("Comm. Lib Ver: "));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  // When no scanner is found, the stored auto mode is switched off, and polling never starts.
  EXPECT_NE(Ini().find("AUTOMODE=0"), std::string::npos);
  EXPECT_FALSE(Contains(run.Out(), "Entering Auto Mode ..."));
}

TEST_F(HeadlessE2eTest, ConnectFailureNamesThePortAndEndsWithStatus4) {
  Settings();
  Vantrel run(dir_, Args({"--port", "COM3", "--read"}),
              {"VANTREL_SCL_COM3=" + (dir_ / "no-such-device").string()});
  // Status 4 with exactly two console lines. The port given on the command line is saved to the
  // settings even though the connect failed.
  ASSERT_EQ(run.Wait(), 4) << run.Err();
  Lines out = run.Out();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "Connecting to COM3 ...");
  EXPECT_EQ(out[1], "COM Port Not Fuund!");
  EXPECT_NE(Ini().find("COM=COM3"), std::string::npos);
}

TEST_F(HeadlessE2eTest, ClockAndClearCommands) {
  // The emulator's clock starts at 00:05:09, which --get-time must report as 12:05, so the hour is
  // shown in twelve-hour form.
  StartScanner("3 - 111\n", {"--clock", "2024-03-01T00:05:09"});
  Settings();
  {
    Vantrel run(dir_, Args({"--get-time"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Err().find("[Report] Scanner Time: 12:05:"), std::string::npos) << run.Err();
  }
  {
    Vantrel run(dir_, Args({"--set-time"}), {"VANTREL_FAKE_CLOCK=2031-07-04T15:20:00"});
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Err().find("Scanner Time Set Successfully."), std::string::npos);
    // Compares the first sixteen characters of the emulator's clock, up to the minutes, with the
    // fake clock that --set-time sent.
    EXPECT_EQ(sim_->Control("TIME").substr(0, 16), "2031-07-04T15:20");
  }
  {
    Vantrel run(dir_, Args({"--clear"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Out().back(), "Data Cleared Successfully.");
    EXPECT_EQ(sim_->StateValue("count"), 0);
  }
  {
    Vantrel run(dir_, Args({"--defaults"}));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    // The emulator counts each defaults command it receives.
    EXPECT_EQ(sim_->StateValue("defaults"), 1);
  }
}

struct UsageCase {
  const char* name;
  Lines args;
  int status;
  // The text is searched in standard output and standard error together, because a message may
  // appear on either stream.
  const char* text;  // expected in standard output or error
};

class UsageE2eTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageE2eTest, CommandLine) {
  test::TempDir dir;
  // Without a display the tray program cannot start either: both builds send the user to
  // the console host.
  test::ScopedEnv no_x("DISPLAY", nullptr);
  test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  test::ScopedEnv no_qpa("QT_QPA_PLATFORM", nullptr);
  // With no display variables, the run without --headless must also end with status 2 and point to
  // the console host.
  Vantrel run(dir, GetParam().args);
  EXPECT_EQ(run.Wait(), GetParam().status);
  std::string all = test::ReadFile(dir / "out.txt") + run.Err();
  EXPECT_NE(all.find(GetParam().text), std::string::npos) << all;
}

// Help and version end with status 0, and every usage error ends with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageE2eTest,
    testing::Values(UsageCase{"Help", {"--help"}, 0, "Usage: vantrel --headless"},
                    UsageCase{"Version", {"--version"}, 0, "vantrel V3.0"},
                    UsageCase{"NoWindows", {}, 2, "run 'vantrel --headless'"},
                    UsageCase{"UnknownOption", {"--headless", "--frobnicate"}, 2, "unknown option"},
                    UsageCase{"CommandWithoutHeadless", {"--read"}, 2, "need --headless"},
                    UsageCase{"TwoCommands", {"--headless", "--read", "--clear"}, 2, "only one"},
                    UsageCase{"BadPort", {"--headless", "--port", "COM0"}, 2, "bad port"},
                    UsageCase{"MissingValue", {"--headless", "--baud"}, 2, "needs a value"},
                    UsageCase{"BadBaud", {"--headless", "--baud", "7"}, 2,
                              "bad baud rate '7' (allowed: 110, 300, 600,"},
                    UsageCase{"SettingsNotARegularFile", {"--headless", "--settings", "/dev/null"},
                              2, "--settings /dev/null is not a regular file"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vnt
