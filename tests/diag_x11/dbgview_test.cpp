// The debug viewer tool receiving the built program's start-up trace lines, from the
// console host and from the tray program.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "diag/trace_sender.h"
#include "tests/diag_x11/x_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Joins a program name onto the program directory fixed at compile time.
std::string Program(const char* name) {
  return std::string(VANTREL_PROGRAM_DIR) + "/" + name;
}

// This is the exact text the viewer must write. Each line carries the five-character prompt and
// ends in a newline, in the order sent.
constexpr const char* kStartUpLines =
    "VNT> App Loading: WinMain\n"
    "VNT> V3.0\n"
    "VNT> App Loading: Form Load\n"
    "VNT> Loading inspector.dll\n"
    "VNT> Loading SCL.Dll\n"
    "VNT> Get variables\n"
    "VNT> Accessing reg info\n";

// Both front ends send the same start-up lines in the same order: the console host ends on
// its own ("quit"), the tray program is ended once the last line has come.
TEST(DebugViewerTest, ReceivesEveryStartUpTraceLineInOrder) {
  VNT_DIAG_REQUIRE_DISPLAY();
  if (!fs::exists(Program("dbgview"))) GTEST_SKIP() << "built without Qt (VANTREL_WITH_QT)";
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray ? "tray program" : "console host");
    test::TempDir dir;
    test::ChildProcess viewer;
    ASSERT_TRUE(viewer.Start({Program("dbgview"), "--output", (dir / "received.txt").string()},
                             {.out = test::ChildStream::Null()}))
        << viewer.error();
    diag::TraceSender sender;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits up to 20 s until a sender sees the viewer window, so the host's first line is not sent
    // before the viewer exists.
    while (sender.FindViewer() == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no viewer window";
      std::this_thread::sleep_for(50ms);
    }

    test::WriteFile(dir / "vnt.ini", "[VANTREL]\nLIBVER=0\nMINIMIZE=1\n");
    // The console host reads quit from this file on standard input and then ends by itself.
    test::WriteFile(dir / "in.txt", "quit\n");
    std::vector<std::string> args = {Program("vantrel"), "--settings", (dir / "vnt.ini").string()};
    // --headless goes right after the program path and selects the console host.
    if (!tray) args.insert(args.begin() + 1, "--headless");
    test::ChildProcess host;
    // TMPDIR and XDG_RUNTIME_DIR point into the test directory, so the host's temporary and
    // runtime files stay there.
    ASSERT_TRUE(host.Start(args, {.env = {"TMPDIR=" + dir.str(), "XDG_RUNTIME_DIR=" + dir.str()},
                                  .in = test::ChildStream::File((dir / "in.txt").string()),
                                  .out = test::ChildStream::Null(),
                                  .err = test::ChildStream::File((dir / "err.txt").string())}));
    if (tray) {
      // The tray program does not end on its own. The test waits up to 30 s for every line to
      // arrive, then sends SIGTERM.
      const auto until = std::chrono::steady_clock::now() + 30s;
      while (test::ReadFile(dir / "received.txt") != kStartUpLines &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
      }
      host.Signal(SIGTERM);
    }
    const auto status = host.Wait(30s);
    ASSERT_TRUE(status.has_value());
    // Both front ends must exit with code 0, the tray program after SIGTERM too. On failure the
    // host's error output is shown.
    EXPECT_EQ(status->code, 0) << test::ReadFile(dir / "err.txt");
    EXPECT_EQ(test::ReadFile(dir / "received.txt"), kStartUpLines);
    viewer.Stop();
  }
}

}  // namespace
}  // namespace vnt
