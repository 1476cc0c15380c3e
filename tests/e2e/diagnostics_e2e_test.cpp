// The built `vantrel --headless` and its diagnostics: the crash report of a running host,
// and the debug log with a debug build of the communication library.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/crash_report_text.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `vantrel --headless` in service mode with its settings in `dir`; standard output and
// error in files there.
class ServiceRun {
 public:
  ServiceRun(const test::TempDir& dir, const std::string& settings,
             std::vector<std::string> env = {})
      : dir_(dir) {
    env.push_back("VANTREL_DRIVE_C=" + dir.str());
    test::WriteFile(dir / "vnt.ini", "[VANTREL]\n" + settings);
    EXPECT_TRUE(child_.Start({std::string(VANTREL_PROGRAM_DIR) + "/vantrel", "--headless",
                              "--settings", (dir / "vnt.ini").string()},
                             {.env = env,
                              .unset_env = {"DISPLAY"},
                              .in = test::ChildStream::Pipe(),
                              .out = test::ChildStream::File((dir / "out.txt").string()),
                              .err = test::ChildStream::File((dir / "err.txt").string())}))
        << child_.error();
  }
  // Waits until the console shows the library line that ends start-up.
  bool AwaitStarted() {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (Out().find("Comm. Lib Ver: ") == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  void Type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(child_.stdin_fd(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  test::ChildProcess& child() { return child_; }
  std::string Out() const { return test::ReadFile(dir_ / "out.txt"); }
  std::string Err() const { return test::ReadFile(dir_ / "err.txt"); }

 private:
  const test::TempDir& dir_;
  test::ChildProcess child_;
};

// The thread of a process whose name (comm) is `name`; the main thread for "". A thread
// names itself as it starts, so the name is waited for a while.
pid_t ThreadNamed(pid_t pid, const std::string& name) {
  if (name.empty()) return pid;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  do {
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
      if (test::ReadFile(entry.path() / "comm") == name + "\n") {
        return static_cast<pid_t>(std::stol(entry.path().filename().string()));
      }
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

class HeadlessCrashE2eTest : public testing::TestWithParam<const char*> {};

// A fault on the user-interface thread or on the scanner worker (the signal sent to that
// thread alone): the report on standard error and in a crash file beside the settings.
TEST_P(HeadlessCrashE2eTest, ReportGoesToStandardErrorAndACrashFile) {
  test::TempDir dir;
  // The AddressSanitizer build's runtime would take the signal over otherwise.
  ServiceRun run(dir, "LIBVER=0\n", {"ASAN_OPTIONS=handle_segv=0:detect_leaks=0"});
  ASSERT_TRUE(run.AwaitStarted()) << run.Err();
  const pid_t pid = run.child().pid();
  const pid_t thread = ThreadNamed(pid, GetParam());
  ASSERT_NE(thread, 0) << "no thread named " << GetParam();
  ASSERT_EQ(syscall(SYS_tgkill, pid, thread, SIGSEGV), 0);
  const auto status = run.child().Wait(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGSEGV);

  const std::string err = run.Err();
  const std::string report = test::CrashReportIn(err);
  ASSERT_FALSE(report.empty()) << err;
  EXPECT_NE(report.find("Code: c0000005 Access Violation at "), std::string::npos) << report;
  const auto registers = test::CrashRegistersIn(report);
  ASSERT_TRUE(registers.has_value()) << report;
  EXPECT_EQ(registers->size(), 18u);
  // The last check point is one the host recorded on its way.
  const std::string check_point =
      test::Between(report, "Last Check Point: \r\n_____last_check_point:File:_", "\r\n")
          .value_or("");
  EXPECT_TRUE(check_point.find(".cpp__Line:_") != std::string::npos) << report;
  EXPECT_TRUE(
      report.ends_with("\r\n\n*** Please Contact Morvane tech support: "
                       "support@vantrel.example ***"))
      << report;

  // The crash file lies beside the settings file.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("crash-")) files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << err;
  EXPECT_EQ(test::ReadFile(files[0]), report + "\n");
  struct stat info {};
  ASSERT_EQ(stat(files[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Threads, HeadlessCrashE2eTest, testing::Values("", "scanner-worker"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param).empty() ? "UserInterface" : "Worker";
                         });

TEST(DiagnosticsE2eTest, DebugLibraryMirrorsTheConsoleIntoTheDebugLog) {
  for (const char* libver : {"0", "1"}) {
    SCOPED_TRACE(std::string("LIBVER=") + libver);
    test::TempDir dir;
    ServiceRun run(dir, std::string("LIBVER=") + libver + "\n");
    ASSERT_TRUE(run.AwaitStarted()) << run.Err();
    run.Type("quit");
    const auto status = run.child().Wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << run.Err();
    if (std::string(libver) == "1") {
      const std::string log = test::ReadFile(dir / "vntdbg0.txt");
      EXPECT_NE(log.find("Comm. Lib Ver: "), std::string::npos) << log;
      EXPECT_NE(log.find("libscl135d.so\n"), std::string::npos) << log;
    } else {
      EXPECT_FALSE(fs::exists(dir / "vntdbg0.txt"));
    }
  }
}

}  // namespace
}  // namespace vnt
