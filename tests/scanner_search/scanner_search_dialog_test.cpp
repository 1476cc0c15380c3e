// The scanner search as the tray program runs it: the main dialog's "Search for scanner
// ..." button, the search dialog, the worker's search over the port map and the emulator,
// the boxes answered as a person would, and the connect at the end.
#include "dialogs/scanner_search/scanner_search_dialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/qt/main_dialog.h"
#include "app/qt/qt_ui_port.h"
#include "core/settings_keys.h"
#include "dialogs/scanner_search/scanner_search_view.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_scanner_search";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Every port of the search mapped to a device that does not exist, until a test puts an
// emulator behind one.
class PortMap {
 public:
  explicit PortMap(const test::TempDir& dir) {
    for (int k = 1; k <= ScannerSearch::kPortsTried; ++k) {
      names_.push_back("VANTREL_SCL_COM" + std::to_string(k));
      envs_.push_back(std::make_unique<test::ScopedEnv>(
          names_.back().c_str(), (dir / ("absent-tty" + std::to_string(k))).string()));
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<test::ScopedEnv>> envs_;
};

class ScannerSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    App();
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nLOG_DIR=" +
                                          (dir_ / "log").string() + "\n");
    core_.SetUi(&port_);
    port_.SetConnectHandler([this] {
      if (dialog_) dialog_->RunConnect();
    });
    core_.search().SetView(&view_);
    core_.search().port_pause = 30ms;
    ASSERT_TRUE(core_.LoadSettingsAndLibrary((dir_ / "vnt.ini").string()));
    ASSERT_TRUE(core_.LoadDeliverySettings());
    core_.session().sleep = [this](std::chrono::milliseconds d) { port_.Wait(d / 4); };
    core_.StartWorker();
    ASSERT_TRUE(core_.context().worker.wake.AwaitWaiters(1, 10000ms));

    MainDialogActions actions;
    actions.search = [this] {
      ScannerSearchDialog search(core_.search(), view_, dialog_.get());
      search.Run();
      outcome_at_return_ = core_.search().outcome();
    };
    dialog_ = std::make_unique<MainDialog>(core_, std::move(actions));
    port_.SetDialog(dialog_.get());
    dialog_->Initialise();
    dialog_->show();

    QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
    ticker_.start(5);
  }

  void TearDown() override {
    ticker_.stop();
    dialog_->reject();
    port_.SetDialog(nullptr);
    dialog_.reset();
    core_.StopWorker(3s);
    core_.ReleaseLibraries();
    core_.SetUi(nullptr);
  }

  // An emulator behind COM<number>.
  test::ScannerSimProcess& SimOn(int number, std::vector<std::string> args = {}) {
    sims_.push_back(
        std::make_unique<test::ScannerSimProcess>(test::ScannerSimConfig{.args = std::move(args)}));
    EXPECT_TRUE(sims_.back()->running()) << sims_.back()->error();
    sims_.back()->ExposeAsPort(number - 1);
    return *sims_.back();
  }

  // Clicks "Search for scanner ..." and runs the event loop until the search has ended
  // and the worker waits again.
  SearchOutcome Search() {
    QTimer::singleShot(0, dialog_->findChild<QPushButton*>(QStringLiteral("id1001")),
                       &QPushButton::click);
    const bool ended = QTest::qWaitFor(
        [&] {
          return core_.search().outcome() != SearchOutcome::kPending &&
                 core_.context().worker.wake.Waiters() == 1 && !view_.dialog();
        },
        20000);
    EXPECT_TRUE(ended) << boxes_.join('|').toStdString();
    return core_.search().outcome();
  }

  // What a person does, looked at every few milliseconds while the search runs: answers
  // the search's boxes and follows the ports its dialog shows.
  void Tick() {
    Watch(view_.dialog());
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box && box->objectName() == QStringLiteral("searchBox") && box->isVisible()) {
      boxes_ << box->text();
      QMessageBox::StandardButton button = answer_(box->text());
      if (!box->button(button)) {
        button =
            box->standardButtons().testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
      }
      box->button(button)->click();
    }
  }

  // Follows the ports a search dialog shows, from before the first one.
  void Watch(ScannerSearchDialog* search) {
    if (!search || search == watched_) return;
    watched_ = search;
    auto* ports = search->findChild<QComboBox*>(QStringLiteral("id1003"));
    QObject::connect(ports, &QComboBox::editTextChanged, [this, search](const QString& port) {
      if (ports_tried_.isEmpty() || ports_tried_.back() != port) ports_tried_ << port;
      if (port == cancel_at_) {
        QTimer::singleShot(0, search->findChild<QPushButton*>(QStringLiteral("id1000")),
                           &QPushButton::click);
      }
    });
  }

  QStringList Lines() {
    QStringList lines;
    auto* list = dialog_->findChild<QListWidget*>(QStringLiteral("id200"));
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  QString Label(int id) {
    return dialog_->findChild<QLabel*>(QStringLiteral("id%1").arg(id))->text();
  }
  std::string StoredPort() { return core_.context().settings.Read(keys::kCom); }
  QStringList Ports(int first, int last) {
    QStringList ports;
    for (int n = first; n <= last; ++n) ports << QStringLiteral("COM%1").arg(n);
    return ports;
  }

  test::TempDir dir_;
  PortMap ports_{dir_};
  std::vector<std::unique_ptr<test::ScannerSimProcess>> sims_;
  HostCore core_;
  QtUiPort port_;
  ScannerSearchView view_{[this](const QString& port) {
    if (dialog_) dialog_->ShowPortSelection(port);
  }};
  std::unique_ptr<MainDialog> dialog_;
  QTimer ticker_;
  QPointer<ScannerSearchDialog> watched_;
  // The answer to each box: OK to the instructions, No to the defaults question.
  std::function<QMessageBox::StandardButton(const QString&)> answer_ = [](const QString&) {
    return QMessageBox::Ok;
  };
  QStringList boxes_;
  QStringList ports_tried_;
  QString cancel_at_;  // the port shown when Cancel is clicked; empty: never
  SearchOutcome outcome_at_return_ = SearchOutcome::kPending;
};

TEST_F(ScannerSearchTest, FindsTheScannerOnTheThirdPortStoresItAndConnects) {
  // COM2 opens, but what answers there refuses every request: not the scanner.
  test::ScannerSimProcess& other = SimOn(2, {"--fault", "unknown:1:0"});
  test::ScannerSimProcess& sim = SimOn(3);
  answer_ = [](const QString& text) {
    return text.startsWith("Scanner found") ? QMessageBox::Yes : QMessageBox::Ok;
  };
  ASSERT_EQ(Search(), SearchOutcome::kFound);

  EXPECT_EQ(ports_tried_, Ports(1, 3));
  ASSERT_EQ(boxes_.size(), 2) << boxes_.join('|').toStdString();
  EXPECT_TRUE(boxes_[0].startsWith("Before using search tool make sure that:"));
  EXPECT_EQ(boxes_[1], "Scanner found on COM3.\r\nSet Default Scanner Properties?");
  EXPECT_EQ(sim.StateValue("defaults"), 1);
  EXPECT_EQ(StoredPort(), "COM3");
  EXPECT_EQ(dialog_->findChild<QComboBox*>(QStringLiteral("id380"))->currentText(), "COM3");
  // The main dialog connects on the port found at the rate of its baud list.
  EXPECT_EQ(core_.context().worker.connected.load(), 1);
  EXPECT_TRUE(Lines().contains("Connecting to COM3 ....")) << Lines().join('|').toStdString();
  EXPECT_EQ(Label(500), "COM3");
  EXPECT_EQ(Label(504), "Connected.");
  EXPECT_EQ(sim.StateValue("host_baud"), 115200);
  EXPECT_GT(other.StateValue("requests"), 0);
}

TEST_F(ScannerSearchTest, WithoutAScannerEveryPortIsTriedAndNothingConnects) {
  ASSERT_EQ(Search(), SearchOutcome::kNotFound);
  EXPECT_EQ(ports_tried_, Ports(1, 17));
  ASSERT_FALSE(boxes_.isEmpty());
  EXPECT_EQ(boxes_.back(), "Scanner Not Found.");
  EXPECT_EQ(core_.context().worker.connected.load(), 0);
  EXPECT_EQ(StoredPort(), "COM1");
  EXPECT_EQ(Lines(), QStringList{"Disconnected."});
}

TEST_F(ScannerSearchTest, CancelStopsBeforeTheNextPortAndStaysDisconnected) {
  test::ScannerSimProcess& sim = SimOn(3);
  core_.search().port_pause = 300ms;
  cancel_at_ = "COM2";
  ASSERT_EQ(Search(), SearchOutcome::kCancelled);
  // The main dialog gets the user's input back only once the port in hand is closed.
  EXPECT_EQ(outcome_at_return_, SearchOutcome::kCancelled);
  EXPECT_EQ(ports_tried_, Ports(1, 2));
  EXPECT_EQ(sim.StateValue("requests"), 0);
  EXPECT_EQ(boxes_.size(), 1) << boxes_.join('|').toStdString();
  EXPECT_EQ(core_.context().worker.connected.load(), 0);
  EXPECT_EQ(StoredPort(), "COM1");
}

TEST_F(ScannerSearchTest, CancelInTheInstructionsConnectsWithThePortShown) {
  SimOn(1);
  answer_ = [](const QString&) { return QMessageBox::Cancel; };
  ASSERT_EQ(Search(), SearchOutcome::kDeclined);
  EXPECT_TRUE(ports_tried_.isEmpty());
  EXPECT_EQ(core_.context().worker.connected.load(), 1);
  EXPECT_TRUE(Lines().contains("Connecting to COM1 ....")) << Lines().join('|').toStdString();
}

TEST_F(ScannerSearchTest, OpenedWhileAutoModePollsTheSearchStillStarts) {
  SimOn(1);
  dialog_->findChild<QPushButton*>(QStringLiteral("id300"))->click();
  ASSERT_EQ(core_.context().worker.connected.load(), 1) << Lines().join('|').toStdString();
  dialog_->findChild<QAbstractButton*>(QStringLiteral("id150"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return core_.context().worker.polling.load() == 1; }, 5000));
  ASSERT_EQ(Search(), SearchOutcome::kFound);
  EXPECT_EQ(core_.search().found_port(), 1);
  EXPECT_TRUE(boxes_[0].startsWith("Before using search tool"));
  EXPECT_EQ(core_.context().worker.connected.load(), 1);
}

TEST_F(ScannerSearchTest, APortAnotherProgramHoldsIsNamedAndSkipped) {
  test::ScannerSimProcess& held = SimOn(2);
  const int holder = open(held.device_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

  ASSERT_EQ(Search(), SearchOutcome::kNotFound);
  EXPECT_EQ(ports_tried_, Ports(1, 17));
  EXPECT_EQ(boxes_.back(), "Scanner Not Found.\r\nIn use by another program, not searched: COM2.");
  EXPECT_TRUE(Lines().contains("COM2 is in use by another program; skipped."))
      << Lines().join('|').toStdString();
  // The port was never taken from its holder: the scanner behind it heard nothing.
  EXPECT_EQ(held.StateValue("requests"), 0);
  EXPECT_EQ(core_.context().worker.connected.load(), 0);
  close(holder);
}

}  // namespace
}  // namespace vnt
