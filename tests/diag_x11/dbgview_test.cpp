// The debug viewer tool receiving the built program's start-up trace lines.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "diag/trace_sender.h"
#include "tests/diag_x11/x_test_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Program(const char* name) {
  return std::string(VANTREL_PROGRAM_DIR) + "/" + name;
}

TEST(DebugViewerTest, ReceivesEveryStartUpTraceLineInOrder) {
  VNT_DIAG_REQUIRE_DISPLAY();
  if (!fs::exists(Program("dbgview"))) GTEST_SKIP() << "built without Qt (VANTREL_WITH_QT)";
  test::TempDir dir;
  test::ChildProcess viewer;
  ASSERT_TRUE(viewer.Start({Program("dbgview"), "--output", (dir / "received.txt").string()},
                           {.out = test::ChildStream::Null()}))
      << viewer.error();
  diag::TraceSender sender;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (sender.FindViewer() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no viewer window";
    std::this_thread::sleep_for(50ms);
  }

  test::WriteFile(dir / "vnt.ini", "[VANTREL]\nLIBVER=0\n");
  test::WriteFile(dir / "in.txt", "quit\n");
  test::ChildProcess host;
  ASSERT_TRUE(
      host.Start({Program("vantrel"), "--headless", "--settings", (dir / "vnt.ini").string()},
                 {.in = test::ChildStream::File((dir / "in.txt").string()),
                  .out = test::ChildStream::Null(),
                  .err = test::ChildStream::File((dir / "err.txt").string())}));
  const auto status = host.Wait(30s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0) << test::ReadFile(dir / "err.txt");

  EXPECT_EQ(test::ReadFile(dir / "received.txt"),
            "VNT> App Loading: WinMain\n"
            "VNT> V3.0\n"
            "VNT> App Loading: Form Load\n"
            "VNT> Loading inspector.dll\n"
            "VNT> Loading SCL.Dll\n"
            "VNT> Get variables\n"
            "VNT> Accessing reg info\n");
  viewer.Stop();
}

}  // namespace
}  // namespace vnt
