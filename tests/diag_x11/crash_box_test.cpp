// The crash box program on a real X server, on its own and started by a crashing process.

#include "diag/crashbox/crash_box_window.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/diag_x11/x_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::diag {
namespace {

using namespace std::chrono_literals;

// Joins a program name onto the program directory fixed at compile time.
std::string Program(const char* name) {
  return std::string(VANTREL_PROGRAM_DIR) + "/" + name;
}

TEST(CrashBoxTest, ShowsASavedReportAboveOtherWindowsUntilClosed) {
  VNT_DIAG_REQUIRE_DISPLAY();
  test::TempDir dir;
  // The test checks only the window, not how this text is shown.
  test::WriteFile(dir / "report.txt",
                  "Compilation date: x\nUnhandled Exception\r\nCode: c0000005\n");
  test::ChildProcess box;
  ASSERT_TRUE(box.Start({Program("vantrel-crashbox"), (dir / "report.txt").string()}));
  test::XTestClient x;
  // Waits up to ten seconds for a managed or top-level window with the crash box caption.
  const xcb_window_t window = x.AwaitWindow(kCrashBoxCaption, 10s);
  ASSERT_NE(window, 0u);
  // The window's type and the window manager's state may follow a moment after its title.
  const xcb_atom_t dialog = test::Atom(x.connection(), "_NET_WM_WINDOW_TYPE_DIALOG");
  const xcb_atom_t above = test::Atom(x.connection(), "_NET_WM_STATE_ABOVE");
  std::vector<xcb_atom_t> types;
  bool is_above = false;
  // Polls every 20 ms for up to five seconds, and stops early once both properties are in place.
  for (const auto deadline = std::chrono::steady_clock::now() + 5s;
       std::chrono::steady_clock::now() < deadline;) {
    types = x.AtomList(window, "_NET_WM_WINDOW_TYPE");
    const auto states = x.AtomList(window, "_NET_WM_STATE");
    is_above = std::find(states.begin(), states.end(), above) != states.end();
    if (!types.empty() && is_above) break;
    std::this_thread::sleep_for(20ms);
  }
  // The dialog type must be the only window type set.
  EXPECT_EQ(types, std::vector<xcb_atom_t>{dialog});
  EXPECT_TRUE(is_above);
  EXPECT_TRUE(box.running());
  x.Close(window);
  // Closing through WM_DELETE_WINDOW must end the box with exit code 0 within ten seconds.
  const auto status = box.Wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

TEST(CrashBoxTest, CrashingProcessShowsTheBoxAndEndsWithoutWaitingForIt) {
  VNT_DIAG_REQUIRE_DISPLAY();
  test::TempDir dir;
  test::ChildProcess child;
  // The child divides by zero on a worker thread and is given the box program to start. ASan is
  // told not to handle SIGFPE, so the program's own handler runs, and not to report leaks.
  ASSERT_TRUE(child.Start({Program("diag_crash_child"), "--dir", dir.str(), "--fault", "divide",
                           "--thread", "worker", "--box", Program("vantrel-crashbox")},
                          {.env = {"ASAN_OPTIONS=handle_sigfpe=0:detect_leaks=0"},
                           .out = test::ChildStream::Null(),
                           .err = test::ChildStream::Null()}));
  const auto status = child.Wait(20s);
  ASSERT_TRUE(status.has_value());
  // The child has already died from SIGFPE while its box is still found open afterwards, so it did
  // not wait for the box.
  EXPECT_EQ(status->signal, SIGFPE);
  test::XTestClient x;
  const xcb_window_t window = x.AwaitWindow(kCrashBoxCaption, 10s);
  ASSERT_NE(window, 0u) << "no crash box";
  x.Close(window);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Checks every 20 ms, for up to ten seconds, until the box window is gone.
  while (x.FindWindow(kCrashBoxCaption) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(x.FindWindow(kCrashBoxCaption), 0u) << "the box did not close";
}

}  // namespace
}  // namespace vnt::diag
