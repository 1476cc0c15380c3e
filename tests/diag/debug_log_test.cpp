/*
 * Tests the debug log file in the directory named by VANTREL_DRIVE_C, the prompt and length cap of
 * trace lines, and Trace returning quietly when there is no display.
 */
#include "diag/debug_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diag/trace.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt::diag {
namespace {

namespace fs = std::filesystem;

TEST(DebugLogTest, FirstLineCreatesTheFileOnDriveCAndLaterRunsAppend) {
  test::TempDir drive;
  test::ScopedEnv drive_c("VANTREL_DRIVE_C", drive.str());
  {
    DebugLog log;
    EXPECT_EQ(log.NativeFilePath(), drive.str() + "/vntdbg0.txt");
    ASSERT_TRUE(log.Append("Entering Auto Mode ..."));
    ASSERT_TRUE(log.Append("Data Cleared Successfully."));
  }
  DebugLog next_run;
  // A new DebugLog on the same drive appends to the file the first one left. A 3000-character line
  // is stored as its first 2047 characters plus a newline.
  ASSERT_TRUE(next_run.Append(std::string(3000, 'x')));
  EXPECT_EQ(test::ReadFile(drive / "vntdbg0.txt"),
            "Entering Auto Mode ...\nData Cleared Successfully.\n" + std::string(2047, 'x') + "\n");
  struct stat info {};
  ASSERT_EQ(stat((drive / "vntdbg0.txt").c_str(), &info), 0);
  // The file is created readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DebugLogTest, UnopenableFileFails) {
  test::TempDir drive;
  // A directory standing where the file should be makes opening it fail.
  fs::create_directory(drive / "vntdbg0.txt");
  test::ScopedEnv drive_c("VANTREL_DRIVE_C", drive.str());
  DebugLog log;
  EXPECT_FALSE(log.Append("line"));
}

TEST(TraceLineTest, PromptAndTextUpTo2047Characters) {
  EXPECT_EQ(TraceLine("App Loading: WinMain"), "VNT> App Loading: WinMain");
  EXPECT_EQ(TraceLine(""), "VNT> ");
  // The five-character prompt plus 2042 characters makes 2047, the cap, so the added bcd is
  // dropped.
  const std::string exact(2042, 'a');
  EXPECT_EQ(TraceLine(exact), "VNT> " + exact);
  EXPECT_EQ(TraceLine(exact + "bcd"), "VNT> " + exact);
}

TEST(TraceTest, WithoutADisplayNothingHappens) {
  test::ScopedEnv no_display("DISPLAY", nullptr);
  Trace("App Loading: WinMain");  // returns at once, no output, no failure
}

}  // namespace
}  // namespace vnt::diag
