/*
 * Runs the main dialog against a real host core whose communication library talks to a scanner
 * emulator process holding two barcodes. SetUp writes the settings, starts the worker, waits for
 * it to go idle and opens the dialog. The QtUiPort relays the worker's status lines, button states
 * and labels to whichever dialog is attached to it. Widgets are looked up by object names of the
 * form idN, and the four scan buttons are compared as one ScanButtons value. The tests cover
 * connect, read, clear and disconnect, a failed connect, a vanished scanner, reopening the dialog
 * in each mode, and the status list's limit.
 */
#include "app/qt/main_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/qt/qt_ui_port.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  // Other files of this suite may have made it first.
  static QApplication* app = qApp ? qApp : new QApplication(argc, argv);
  return *app;
}

// Concatenates the contents of every regular file under dir, in directory-iteration order. With
// the error_code overload, a missing log folder yields an empty string instead of throwing, so a
// find on the result just gives npos.
std::string AllLogText(const fs::path& dir) {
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

// The main dialog on a host core whose library talks to the emulator on COM1.
class MainDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    App();
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
    // Two fixture lines for the emulator; the read test later looks for the second barcode in the
    // log files.
    test::WriteFile(dir_ / "barcodes.txt", "3 - 4006381333931\n3 - 9780201379624\n");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string()});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    // LOG_DIR is the folder AllLogText searches for read barcodes; READHOTKEY is the entry the
    // first test expects to see listed as Ctrl + Alt + R.
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nLOG_DIR=" +
                                          (dir_ / "log").string() + "\nLOG_FILE=reads.txt\n" +
                                          "MULTI_FILE_MODE=1\n" + "READHOTKEY=1|1|0|0|82\n");
    core_.SetUi(&port_);
    // Connect requests from the core go to the dialog's RunConnect, and are ignored while no
    // dialog is open.
    port_.SetConnectHandler([this] {
      if (dialog_) dialog_->RunConnect();
    });
    ASSERT_TRUE(core_.LoadSettingsAndLibrary((dir_ / "vnt.ini").string()));
    ASSERT_TRUE(core_.LoadDeliverySettings());
    // The dialog's pauses, shortened; they still run the event loop.
    core_.session().sleep = [this](std::chrono::milliseconds d) { port_.Wait(d / 4); };
    core_.StartWorker();
    // Blocks until one thread waits on the worker's wake signal, so the worker is idle before the
    // dialog is built; 10 s is a ceiling, not a pause.
    ASSERT_TRUE(core_.context().worker.wake.AwaitWaiters(1, 10000ms));
    Open();
  }

  void TearDown() override {
    // The dialog is closed before the worker stops, so the port is already detached while the
    // worker winds down.
    Close();
    core_.StopWorker(3s);
    core_.ReleaseLibraries();
    core_.SetUi(nullptr);
  }

  void Open() {
    dialog_ = std::make_unique<MainDialog>(core_, MainDialogActions{});
    // The port is pointed at the dialog before Initialise and show, and Close clears it before
    // destroying the dialog, so the port never refers to a deleted dialog.
    port_.SetDialog(dialog_.get());
    dialog_->Initialise();
    dialog_->show();
  }
  void Close() {
    if (!dialog_) return;
    dialog_->reject();
    port_.SetDialog(nullptr);
    dialog_.reset();
  }

  template <typename T>
  T* Find(int id) {
    // Object names are idN, for example id300 for the connect button; a missing widget records a
    // test failure and returns null.
    T* w = dialog_->findChild<T*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  QAction* Entry(int id) { return Find<QAction>(id); }
  void Click(int id) { QTest::mouseClick(Find<QAbstractButton>(id), Qt::LeftButton); }
  ScanButtons Buttons() {
    // Order: connect 300, disconnect 301, read 303, clear 304, matching the constants below.
    return {Find<QPushButton>(300)->isEnabled(), Find<QPushButton>(301)->isEnabled(),
            Find<QPushButton>(303)->isEnabled(), Find<QPushButton>(304)->isEnabled()};
  }
  QStringList Lines() {
    QStringList lines;
    QListWidget* list = Find<QListWidget>(200);
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  QString Label(int id) { return Find<QLabel>(id)->text(); }
  bool AwaitButtons(ScanButtons want, std::chrono::milliseconds timeout = 15s) {
    // Polls with the event loop running, so queued updates from the worker reach the dialog;
    // returns false once the timeout passes.
    return QTest::qWaitFor([&] { return Buttons() == want; }, static_cast<int>(timeout.count()));
  }

  test::TempDir dir_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
  HostCore core_;
  QtUiPort port_;
  std::unique_ptr<MainDialog> dialog_;
};

// Enabled flags in Buttons() order. Disconnected allows only connect; manual allows disconnect,
// read and clear; auto allows only disconnect; busy allows none.
constexpr ScanButtons kDisconnected{true, false, false, false};
constexpr ScanButtons kManual{false, true, true, true};
constexpr ScanButtons kAuto{false, true, false, false};
constexpr ScanButtons kBusy{false, false, false, false};

TEST_F(MainDialogTest, OpensDisconnectedWithListsHotKeysAndLibraryVersion) {
  // The hot-key lines are shown while the keystroke sink is on.
  core_.context().settings.WriteString("MULTI_KEYB_MODE", "1");
  // The dialog is reopened so that it is built with MULTI_KEYB_MODE already written.
  Close();
  Open();
  EXPECT_EQ(Buttons(), kDisconnected);
  EXPECT_EQ(Find<QComboBox>(380)->count(), 16);
  EXPECT_EQ(Find<QComboBox>(380)->itemText(15), "COM16");
  EXPECT_EQ(Find<QComboBox>(1000)->count(), 15);
  EXPECT_EQ(Find<QComboBox>(1000)->currentText(), "115200");
  EXPECT_EQ(Label(500), "COM1");
  EXPECT_EQ(Label(502), "Manual Mode");
  EXPECT_EQ(Label(504), "Disconnected.");
  EXPECT_TRUE(Find<QRadioButton>(155)->isChecked());
  EXPECT_EQ(Entry(800)->text(), "Scanner Properties (not connected)");
  EXPECT_FALSE(Entry(800)->isEnabled());
  const QStringList lines = Lines();
  // Four lines: a blank one, the two hot-key lines and the library version.
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "Manual READ  HotKey: Ctrl + Alt + R");
  EXPECT_EQ(lines[2], "Manual ERASE HotKey not set.");
  EXPECT_TRUE(lines[3].startsWith("Comm. Lib Ver: ")) << lines[3].toStdString();
}

TEST_F(MainDialogTest, ConnectReadClearDisconnect) {
  Click(300);
  EXPECT_EQ(Buttons(), kManual);
  EXPECT_EQ(Lines(), (QStringList{"Connecting to COM1 ....", "Connected."}));
  EXPECT_EQ(Label(500), "COM1");
  EXPECT_EQ(Label(504), "Connected.");
  EXPECT_FALSE(Find<QComboBox>(380)->isEnabled());
  EXPECT_EQ(Entry(800)->text(), "Scanner Properties");
  EXPECT_TRUE(Entry(800)->isEnabled());

  // Clicks Read, then waits for the worker to hand back the manual buttons before the log is
  // checked.
  Click(303);
  // The worker runs the read; until it reports, every button and both entries are greyed.
  EXPECT_TRUE(Lines().contains("Requesting Data ..."));
  EXPECT_FALSE(Entry(801)->isEnabled());
  ASSERT_TRUE(AwaitButtons(kManual)) << Lines().join('|').toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Entry(801)->isEnabled(); }, 5000));
  EXPECT_NE(AllLogText(dir_ / "log").find("9780201379624"), std::string::npos)
      << Lines().join('|').toStdString();

  Click(304);
  EXPECT_TRUE(Lines().contains("Sending Clear Command..."));
  ASSERT_TRUE(AwaitButtons(kManual)) << Lines().join('|').toStdString();
  // The emulator counts clear commands; at least one must have arrived.
  EXPECT_GE(sim_->StateValue("clears"), 1);

  Click(301);
  EXPECT_EQ(Buttons(), kDisconnected);
  EXPECT_EQ(Lines(), QStringList{"Disconnected."});
  EXPECT_EQ(Label(504), "Disconnected.");
  EXPECT_EQ(Label(500), "");
  EXPECT_FALSE(Entry(800)->isEnabled());
  EXPECT_TRUE(Find<QComboBox>(380)->isEnabled());
}

TEST_F(MainDialogTest, FailedConnectNamesThePortAndStaysDisconnected) {
  QComboBox* ports = Find<QComboBox>(380);
  // Index 2 is COM3. activated is emitted by hand because setCurrentIndex alone does not emit it,
  // and the line checked below must name COM3.
  ports->setCurrentIndex(2);
  Q_EMIT ports->activated(2);
  Click(300);
  const QStringList lines = Lines();
  const qsizetype at = lines.indexOf("Connecting to COM3 ...");
  ASSERT_GE(at, 0) << lines.join('|').toStdString();
  ASSERT_GT(lines.size(), at + 1);
  // The line after the attempt must carry some error text; its wording is not checked.
  EXPECT_FALSE(lines[at + 1].isEmpty());
  EXPECT_EQ(Buttons(), kDisconnected);
  EXPECT_TRUE(Find<QRadioButton>(155)->isChecked());
  EXPECT_EQ(core_.context().worker.connected.load(), 0);
  EXPECT_EQ(Entry(800)->text(), "Scanner Properties (not connected)");
}

TEST_F(MainDialogTest, ReadFromAScannerThatWentAwayReportsAndGivesTheButtonsBack) {
  Click(300);
  ASSERT_EQ(Buttons(), kManual);
  // With the emulator stopped the read fails; the wait allows up to 30 s for the worker to give up
  // and leave the busy state.
  sim_->Stop();
  Click(303);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Buttons() != kBusy; }, 30000))
      << Lines().join('|').toStdString();
  const QStringList lines = Lines();
  const qsizetype asked = lines.indexOf("Requesting Data ...");
  ASSERT_GE(asked, 0);
  // At least one line after the request tells what went wrong.
  EXPECT_GT(lines.size(), asked + 1) << lines.join('|').toStdString();
  // The failed read must not have logged the barcode.
  EXPECT_EQ(AllLogText(dir_ / "log").find("9780201379624"), std::string::npos);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Entry(801)->isEnabled(); }, 5000));
}

TEST_F(MainDialogTest, ReopenedDialogShowsEachState) {
  Click(300);
  // 155 is the manual-mode radio button and 150 the auto-mode one.
  Click(150);
  EXPECT_EQ(Buttons(), kAuto);
  Close();
  Open();
  EXPECT_TRUE(Find<QRadioButton>(150)->isChecked());
  EXPECT_EQ(Label(502), "Auto Mode");
  EXPECT_EQ(Buttons(), kAuto);
  EXPECT_TRUE(Lines().contains("Waiting for CTS Signal..."));
  EXPECT_FALSE(Find<QComboBox>(1000)->isEnabled());

  Click(155);
  EXPECT_EQ(Buttons(), kManual);
  EXPECT_TRUE(Lines().contains("Entering Manual Read Mode."));
  Close();
  Open();
  EXPECT_EQ(Buttons(), kManual);
  EXPECT_EQ(Label(504), "Connected.");
  EXPECT_EQ(Entry(800)->text(), "Scanner Properties");
  // A reopened dialog starts with an empty list.
  EXPECT_EQ(Lines().size(), 1) << Lines().join('|').toStdString();
}

TEST_F(MainDialogTest, WorkerLinesKeepTheNewest300AndCloseQuietly) {
  std::thread worker([this] {
    for (int i = 0; i <= MainDialog::kMaxStatusLines; ++i) {
      port_.StatusLog("line " + std::to_string(i));
    }
    port_.SetScanButtons(kBusy);
  });
  // The worker's calls block until this thread handles them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Buttons() == kBusy; }, 10000));
  worker.join();
  QListWidget* list = Find<QListWidget>(200);
  ASSERT_EQ(list->count(), MainDialog::kMaxStatusLines);
  EXPECT_EQ(list->item(0)->text(), "line 1");
  EXPECT_EQ(list->currentRow(), MainDialog::kMaxStatusLines - 1);
  EXPECT_EQ(list->currentItem()->text(), "line 300");

  // With the dialog closed the calls still return, and change nothing.
  Close();
  std::atomic<bool> done{false};
  std::thread after([&] {
    port_.StatusLog("lost");
    port_.SetScanButtons(kManual);
    port_.SetLabel(UiLabel::kMode, "Auto Mode");
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
  after.join();
  // With dialog_open at 0, the three calls above returned within the wait instead of blocking.
  EXPECT_EQ(core_.context().worker.dialog_open.load(), 0);
}

}  // namespace
}  // namespace vnt
