// The host's diagnostics in front of the front end's port: check points on status lines,
// and the debug log, written only with a debug library and an open main dialog.

#include "host/debug_log_ui_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diag/check_point.h"
#include "host/host_core.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A host core whose settings file and drive C are a fresh folder; the communication
// library comes from the build's program directory.
class DebugLogHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.SetUi(&ui_);
    core_.context().fatal_exit.Install([this](const FatalError& e) { fatal_.push_back(e); });
  }
  void TearDown() override {
    core_.ReleaseLibraries();
    core_.SetUi(nullptr);
  }
  // Loads the library LIBVER selects; the console or main dialog open or not.
  void StartUp(int libver, bool dialog_open) {
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nLIBVER=" + std::to_string(libver) + "\n");
    ASSERT_TRUE(core_.LoadSettingsAndLibrary((dir_ / "vnt.ini").string()));
    core_.context().worker.dialog_open.store(dialog_open ? 1 : 0);
  }
  fs::path LogFile() const { return drive_ / "vntdbg0.txt"; }

  test::TempDir dir_;
  test::TempDir drive_;
  test::ScopedEnv drive_c_{"VANTREL_DRIVE_C", drive_.str()};
  test::ScopedEnv no_viewer_{"DISPLAY", nullptr};
  test::RecordingUiPort ui_;
  HostCore core_;
  std::vector<FatalError> fatal_;
};

TEST_F(DebugLogHostTest, WrittenOnlyWithADebugLibraryAndAnOpenDialog) {
  struct Row {
    int libver;
    bool debug_build;
    bool dialog_open;
  };
  const Row rows[] = {
      {0, false, true}, {2, false, true}, {1, true, true},  {3, true, true},
      {7, true, true},  {1, true, false}, {3, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("LIBVER=" + std::to_string(row.libver) + (row.dialog_open ? " open" : " closed"));
    fs::remove(LogFile());
    StartUp(row.libver, row.dialog_open);
    EXPECT_EQ(core_.debug_log().Enabled(), row.debug_build);
    const bool logged = row.debug_build && row.dialog_open;
    core_.context().Ui().StatusLog("Entering Auto Mode ...");
    core_.context().Ui().StatusLog("Automatic Polling Stoped.");
    if (logged) {
      EXPECT_EQ(test::ReadFile(LogFile()), "Entering Auto Mode ...\nAutomatic Polling Stoped.\n");
    } else {
      EXPECT_FALSE(fs::exists(LogFile()));
    }
    core_.ReleaseLibraries();
  }
  // The front end's port saw every line either way.
  EXPECT_EQ(ui_.AllLines().size(), 14u);
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(DebugLogHostTest, UnwritableLogSwitchesItselfOffWithOneStatusLine) {
  fs::create_directory(LogFile());
  StartUp(1, true);
  core_.context().Ui().StatusLog("Data Cleared Successfully.");
  core_.context().Ui().StatusLog("Data Cleared Successfully.");
  EXPECT_EQ(ui_.AllLines(),
            (std::vector<std::string>{
                "Data Cleared Successfully.",
                "Can't open file " + LogFile().string() + ": the debug log is switched off.",
                "Data Cleared Successfully.",
            }));
  EXPECT_FALSE(core_.debug_log().Enabled());
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(DebugLogHostTest, StatusLinesRecordACheckPoint) {
  StartUp(0, false);
  static constexpr diag::CheckPointSite before{"test", 1};
  diag::RecordCheckPoint(&before);
  core_.context().Ui().StatusLog("line");
  ASSERT_NE(diag::LastCheckPoint(), &before);
  EXPECT_STREQ(diag::LastCheckPoint()->module, "debug_log_ui_port.cpp");
}

TEST_F(DebugLogHostTest, ReloadingADebugBuildSwitchesTheLogOn) {
  StartUp(0, true);
  EXPECT_FALSE(core_.debug_log().Enabled());
  ASSERT_EQ(core_.scl().Reload("Version 1.3.5 DEBUG"), 1);
  core_.UpdateDebugLogSwitch();
  EXPECT_TRUE(core_.debug_log().Enabled());
  core_.context().Ui().StatusLog("after reload");
  EXPECT_EQ(test::ReadFile(LogFile()), "after reload\n");
}

}  // namespace
}  // namespace vnt
