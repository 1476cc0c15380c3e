/*
 * Checks HostCore start-up and shutdown, with the program directory pointed at a fresh temporary
 * folder. Errors are recorded by a RecordingUiPort and a fatal-exit handler that collects
 * FatalError values in place of exiting. Covers wiring of the read-event runners, a missing
 * communication library, an unreadable connection file, and stopping the worker thread within a
 * grace period.
 */
#include "host/host_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynlib.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A host core whose settings and program directory are a fresh temporary folder.
class HostCoreTest : public ::testing::Test {
 protected:
  // Files the host looks for in the program directory, such as ODBCCON.TXT, are then looked up in
  // the temporary folder.
  void SetUp() override {
    SetProgramDirectory(dir_.str() + "/");
    core_.context().SetUi(&ui_);
    // Because the handler only records, a fatal start-up error makes the load call return false
    // and the test can inspect the error.
    core_.context().fatal_exit.Install([this](const FatalError& e) { fatal_.push_back(e); });
  }
  // Stops the worker before the libraries are released, then detaches the UI. Finally it restores
  // the build's program directory for the tests that follow.
  void TearDown() override {
    core_.StopWorker(2s);
    core_.ReleaseLibraries();
    core_.context().SetUi(nullptr);
    SetProgramDirectory(VANTREL_PROGRAM_DIR);
  }
  std::string Ini() const { return (dir_ / "vnt.ini").string(); }

  test::TempDir dir_;
  test::RecordingUiPort ui_;
  HostCore core_;
  std::vector<FatalError> fatal_;
};

TEST_F(HostCoreTest, StartUpWiresTheScriptAndWindowRunners) {
  ASSERT_TRUE(core_.LoadDeliverySettings());
  ReadEventRunners runners = core_.read_events().Runners();
  EXPECT_TRUE(runners.script);
  EXPECT_TRUE(runners.activate_window);
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(HostCoreTest, MissingLibraryFailsStartUpThroughTheFatalExit) {
  test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nLIBVER=0\n");
  EXPECT_FALSE(core_.LoadSettingsAndLibrary(Ini()));
  ASSERT_EQ(fatal_.size(), 1u);
  // The message is empty because two boxes have already reported the failure, the second captioned
  // "Error Report".
  EXPECT_EQ(fatal_[0].message, "");  // the boxes have said it
  ASSERT_EQ(ui_.Boxes().size(), 2u);
  EXPECT_EQ(ui_.Boxes()[1].caption, "Error Report");
}

TEST_F(HostCoreTest, UnreadableConnectionFileIsFatalWithItsPath) {
  // A directory with the file's name cannot be opened as a file, which gives a fatal error with
  // status 1 and the full path.
  fs::create_directory(dir_ / "ODBCCON.TXT");
  EXPECT_FALSE(core_.LoadDeliverySettings());
  ASSERT_EQ(fatal_.size(), 1u);
  EXPECT_EQ(fatal_[0].status, 1);
  EXPECT_EQ(fatal_[0].message, "Can't open file " + (dir_ / "ODBCCON.TXT").string());
}

TEST_F(HostCoreTest, WorkerStopsWithinTheGrace) {
  ASSERT_TRUE(core_.LoadDeliverySettings());
  core_.StartWorker();
  // Waits up to 2s until one waiter is blocked on the wake signal, so the stop is tested against a
  // worker that is idle and waiting. Stopping then clears the worker and sets long_operation_abort
  // to 1.
  ASSERT_TRUE(core_.context().worker.wake.AwaitWaiters(1, 2s));
  EXPECT_TRUE(core_.StopWorker(2s));
  EXPECT_EQ(core_.worker(), nullptr);
  EXPECT_EQ(core_.context().worker.long_operation_abort.load(), 1);
}

}  // namespace
}  // namespace vnt
