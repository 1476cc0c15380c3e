// The settings dialogs as the tray program wires them, on a real X server with the
// program's core reading from the emulator: a hot key chosen in the keystroke setup grabbed
// on OK, and the library chosen in Host Driver Settings loaded on OK. Run under
// scripts/test-services, which provides DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/qt/desktop_host.h"
#include "core/settings_keys.h"
#include "dialogs/settings/hot_key_edit.h"
#include "dialogs/settings/keystroke_setup_dialog.h"
#include "platform/dynlib.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates, on the first call, the one QApplication that the tests in this binary share, and never
// destroys it. argc and argv are static because QApplication requires them to stay valid for as
// long as it exists.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_dialogs_settings_x11";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Joins the text of every regular file under dir, at any depth, so a barcode is found under
// whatever log file name the settings produce. The error_code overload turns a missing folder,
// such as one just removed, into an empty result instead of an exception.
std::string LogText(const fs::path& dir) {
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

class TraySettingsTest : public testing::Test {
 protected:
  // The emulator runs and is exposed before the core loads the settings and the library. The
  // worker must be waiting on its wake signal before the stored key is registered, so the first
  // key press meets an idle worker.
  void SetUp() override {
    // Skips rather than fails when there is no X server or no xdotool, because every hot key here
    // is pressed through xdotool on the real display.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under scripts/test-services)";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
    App();
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
    test::WriteFile(dir_ / "barcodes.txt", "3 - 4006381333931\n3 - 9780201379624\n");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string()});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    ini_ = (dir_ / "vnt.ini").string();
    // READHOTKEY holds the stored read key in the form that the first test presses as ctrl+alt+r.
    test::WriteFile(ini_,
                    "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nLOG_DIR=" + (dir_ / "log").string() +
                        "\nLOG_FILE=reads.txt\nMULTI_FILE_MODE=1\nREADHOTKEY=1|1|0|0|82\n");
    host_ = std::make_unique<DesktopHost>(DesktopOptions{.settings_file = ini_});
    HostCore& core = host_->core();
    ASSERT_TRUE(core.LoadSettingsAndLibrary(ini_));
    ASSERT_TRUE(core.LoadDeliverySettings());
    core.StartWorker();
    // One waiter on the wake signal means the started worker is idle. The wait is up to ten
    // seconds.
    ASSERT_TRUE(core.context().worker.wake.AwaitWaiters(1, 10000ms));
    // As the start-up registers the stored key.
    ASSERT_TRUE(host_->RegisterSlotHotKey(HotKeySlot::kRead,
                                          core.context().settings.Read(keys::kReadHotKey)));
  }

  // A skipped SetUp leaves host_ null, so there is nothing to stop. Otherwise the worker stops,
  // with a three-second limit, before the host that owns it is destroyed.
  void TearDown() override {
    if (!host_) return;
    host_->core().StopWorker(3s);
    host_.reset();
  }

  // Waits through the Qt event loop, so the host keeps handling hot key events during the wait. It
  // is true once the barcode appears in any file under the log folder.
  bool Logged(const char* barcode, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&] { return LogText(dir_ / "log").find(barcode) != std::string::npos; },
                           static_cast<int>(timeout.count()));
  }

  // Declared first because the ScopedEnv members below are built from its path, and members are
  // initialised in declaration order.
  test::TempDir dir_;
  // The debug log and the autostart entry land in the test's directory.
  test::ScopedEnv drive_{"VANTREL_DRIVE_C", dir_.str()};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
  std::string ini_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
  std::unique_ptr<DesktopHost> host_;
};

TEST_F(TraySettingsTest, KeyChosenInTheDialogReadsAndTheOldKeyNoLongerDoes) {
  HostCore& core = host_->core();
  std::system("xdotool key ctrl+alt+r");
  ASSERT_TRUE(Logged("9780201379624", 20s)) << "the stored key does not read";
  // A manual read leaves the barcodes in the scanner; the next read logs them again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return core.context().worker.wake.Waiters() > 0; }, 10000));
  // Once the log folder is gone, a barcode can only reappear through a new read.
  fs::remove_all(dir_ / "log");
  {
    // The callback registers each slot's key on the host, the way the tray program wires the
    // dialog. The dialog is destroyed at the end of this block.
    KeystrokeSetupDialog dialog(core.context().settings, core.keystroke_sink(),
                                [this](HotKeySlot slot, const std::string& text) {
                                  return host_->RegisterSlotHotKey(slot, text);
                                });
    dialog.show();
    QTest::keyClick(dialog.ReadKeyEdit(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    // Clicking the button named id2500 commits the dialog, which must store and register the new
    // key.
    dialog.findChild<QPushButton*>(QStringLiteral("id2500"))->click();
  }
  // This is the stored form of Ctrl+Shift+J, and it replaces the key written in SetUp.
  EXPECT_EQ(core.context().settings.Read(keys::kReadHotKey), "1|0|1|0|74");

  std::system("xdotool key ctrl+alt+r");
  // Only two seconds, because no read is expected; the wait just has to outlast the delivery of a
  // key press.
  EXPECT_FALSE(Logged("4006381333931", 2s)) << "the replaced key still reads";
  std::system("xdotool key ctrl+shift+j");
  EXPECT_TRUE(Logged("9780201379624", 20s)) << "the chosen key does not read";
}

TEST_F(TraySettingsTest, OkLoadsTheChosenLibraryWithItsDebugMode) {
  HostCore& core = host_->core();
  // The settings from SetUp name no library version, so the library starts out as a non-debug
  // build.
  ASSERT_EQ(core.scl().DebugBuild(), 0);
  bool open_while_running = false;
  int tries = 0;
  // Drives the dialog once its modal loop runs.
  QTimer driver;
  driver.setInterval(50);
  // Looks for the visible dialog every 50 ms. After 200 tries, about ten seconds, it ends the
  // event loop so that a dialog that never opens cannot hang the test.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QStringLiteral("hostSettingsDialog") && widget->isVisible()) {
        dialog = qobject_cast<QDialog*>(widget);
      }
    }
    if (!dialog) {
      if (++tries > 200) QApplication::exit();
      return;
    }
    // Stopped before the click, so the timer cannot drive the dialog a second time.
    driver.stop();
    // Read while the dialog is shown, to prove the worker's flag is set while the dialog is open
    // and cleared once it closes.
    open_while_running = core.context().worker.settings_dialog_open.load() == 1;
    dialog->findChild<QComboBox*>(QStringLiteral("id1000"))
        ->setCurrentText(QStringLiteral("Version 1.3.5 DEBUG"));
    dialog->findChild<QPushButton*>(QStringLiteral("id1"))->click();
  });
  driver.start();
  // Blocks in the dialog's modal loop until the timer's click on the button named id1 closes it.
  host_->OpenHostSettings();
  EXPECT_TRUE(open_while_running);
  EXPECT_EQ(core.context().worker.settings_dialog_open.load(), 0);
  // Choosing the debug entry must store version 1 and also load the debug library and turn on its
  // debug log.
  EXPECT_EQ(core.context().settings.Read(keys::kLibVer), 1);
  EXPECT_EQ(core.scl().DebugBuild(), 1);
  EXPECT_NE(core.scl().FileName().find("scl135d"), std::string::npos) << core.scl().FileName();
  EXPECT_TRUE(core.debug_log().Enabled());
}

}  // namespace
}  // namespace vnt
