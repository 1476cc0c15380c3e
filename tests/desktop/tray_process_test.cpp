// The built tray program as a process under Qt's offscreen platform (no tray there, so it
// shows its main dialog): a read in auto mode reaching the database, the splash library
// released after start-up, and a crash on the user-interface thread reported.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/crash_report_text.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class TrayProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir_ / "barcodes.txt", "3 - 4006381333931\n3 - 9780201379624\n");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string()});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    // A program directory of the test's own, so that ODBCCON.TXT beside the program is
    // the test's.
    fs::create_directories(prog_);
    for (const char* file : {"vantrel", "libscl135.so", "libinspector.so", "libsplash.so"}) {
      fs::copy_file(fs::path(VANTREL_PROGRAM_DIR) / file, prog_ / file);
    }
  }
  void TearDown() override { copy_.Stop(SIGTERM, 10s); }

  void Start(const std::string& settings, std::vector<std::string> env = {}) {
    // Its own folder for the single-instance socket: a tray program another test or user
    // session runs under the same user must not answer for it.
    env.push_back("TMPDIR=" + dir_.str());
    env.push_back("XDG_RUNTIME_DIR=" + dir_.str());
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nLOG_DIR=" +
                                          (dir_ / "log").string() + "\n" + settings);
    ASSERT_TRUE(
        copy_.Start({(prog_ / "vantrel").string(), "--settings", (dir_ / "vnt.ini").string()},
                    {.env = std::move(env),
                     .unset_env = {"DISPLAY"},
                     .out = test::ChildStream::Null(),
                     .err = test::ChildStream::File((dir_ / "err.txt").string())}))
        << copy_.error();
  }
  std::string Err() const { return test::ReadFile(dir_ / "err.txt"); }
  std::string Maps() const {
    return test::ReadFile("/proc/" + std::to_string(copy_.pid()) + "/maps");
  }

  test::TempDir dir_;
  fs::path prog_ = dir_ / "prog";
  std::unique_ptr<test::ScannerSimProcess> sim_;
  test::ChildProcess copy_;
};

TEST_F(TrayProcessTest, AutoModeReadArrivesInTheDatabaseAndTheSplashLibraryIsReleased) {
  if (Output("command -v sqlite3").empty()) GTEST_SKIP() << "sqlite3 is not installed";
  const fs::path db = dir_ / "rows.db";
  ASSERT_EQ(
      std::system(("sqlite3 " + db.string() + " 'CREATE TABLE BARCODES (CODE TEXT)'").c_str()), 0);
  test::WriteFile(prog_ / "ODBCCON.TXT", "DRIVER={SQLite3};DATABASE=" + db.string() +
                                             ";TIMEOUT=5000;\r\n" +
                                             "INSERT INTO BARCODES (CODE) VALUES ('BARCODE')\r\n");
  Start("AUTOMODE=1\nMULTI_ODBC_MODE=1\n");
  // The start-up's pulses set the worker polling: the rows come without a button pressed.
  std::string rows;
  EXPECT_TRUE(WaitFor([&] {
    rows = Output("sqlite3 " + db.string() + " 'SELECT CODE FROM BARCODES ORDER BY CODE'");
    return rows == "4006381333931\n9780201379624\n";
  })) << rows
      << Err();

  // Past the splash: its library is gone from the process, the inspector stays.
  EXPECT_NE(Maps().find("libinspector.so"), std::string::npos);
  EXPECT_EQ(Maps().find("libsplash.so"), std::string::npos);

  const auto status = copy_.Stop(SIGTERM, 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ShellCode(), 0) << Err();
}

TEST_F(TrayProcessTest, CrashOnTheUserInterfaceThreadIsReportedBesideTheSettings) {
  // The AddressSanitizer build's runtime would take the signal over otherwise.
  Start("", {"ASAN_OPTIONS=handle_segv=0:detect_leaks=0"});
  // Past the splash, with the main dialog up: the check points are the program's own.
  ASSERT_TRUE(WaitFor([&] {
    return Maps().find("libsplash.so") == std::string::npos &&
           Maps().find("libinspector.so") != std::string::npos;
  })) << Err();
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(syscall(SYS_tgkill, copy_.pid(), copy_.pid(), SIGSEGV), 0);
  const auto status = copy_.Wait(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGSEGV);

  const std::string report = test::CrashReportIn(Err());
  ASSERT_FALSE(report.empty()) << Err();
  EXPECT_NE(report.find("Code: c0000005 Access Violation at "), std::string::npos) << report;
  EXPECT_NE(report.find("Last Check Point: \r\n_____last_check_point:File:_"), std::string::npos)
      << report;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("crash-")) files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << Err();
  EXPECT_EQ(test::ReadFile(files[0]), report + "\n");
}

}  // namespace
}  // namespace vnt
