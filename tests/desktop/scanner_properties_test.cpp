// The scanner properties editor in the inspector window and the set-time dialog, under Qt's
// offscreen platform, against the emulator.
#include "dialogs/scanner_properties/scanner_properties_editor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "dialogs/scanner_properties/set_time_dialog.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;

// Created on first call and kept in a function static for the rest of the run.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Four entries; the third has no Tag line and a parameter number of 999, and it is the one the
// editor drops. Row values trace from the emulator: Tag1 maps its value 2 to Medium, Tag2 with NR:
// shows the raw number (30), and Tag4 is empty, under which parameter 2 at 0 shows as Disable.
constexpr char kList[] =
    "[PROPS]\n"
    "Name1=Beeper volume\nParam1=1\nTag1=0=Off|1=Low|2=Medium|3=High\nDesc1=Loudness.\n"
    "Name2=Power-off delay\nParam2=10\nTag2=NR: seconds\n"
    "Name3=Out of range\nParam3=999\n"
    "Name4=Beep on good read\nParam4=2\nTag4=\n";

// A connected host core with the inspector library bound and the editor on its worker hooks.
class ScannerPropertiesTest : public testing::Test {
 protected:
  // turnaround_ms_ is read here, so a subclass must set it before calling this SetUp.
  void SetUp() override {
    App();
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.turnaround_ms = turnaround_ms_});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\n");
    test::WriteFile(dir_ / "propeng.ini", kList);
    core_.SetUi(&ui_);
    // The inspector library is loaded from the program directory and bound to the recording port
    // before the settings and the communication library are loaded.
    module_ = LoadSharedLibrary(std::string(VANTREL_PROGRAM_DIR) + "/libinspector.so");
    ASSERT_NE(module_, nullptr);
    inspector_ = BindInspector(ui_, module_);
    ASSERT_TRUE(inspector_.EditorReady());
    ASSERT_TRUE(core_.LoadSettingsAndLibrary((dir_ / "vnt.ini").string()));
    ASSERT_TRUE(core_.LoadDeliverySettings());
    // The editor must exist before StartWorker, because the hooks below call through editor_ from
    // the worker.
    editor_ = std::make_unique<ScannerPropertiesEditor>(core_.context(), core_.scl(), inspector_,
                                                        (dir_ / "propeng.ini").string());
    ScannerWorker::Hooks hooks;
    hooks.editor_items_enabled = [this](bool on) { editor_->SetItemsEnabled(on); };
    hooks.editor_reload = [this] { editor_->Reload(); };
    core_.StartWorker(std::move(hooks));
    ASSERT_TRUE(core_.context().worker.wake.AwaitWaiters(1, 10000ms));
    // The session mutex is held while the selection is loaded and the port is opened; Connect
    // returns 0 on success.
    std::lock_guard lock(core_.session_mutex());
    core_.session().LoadSelection();
    ASSERT_EQ(core_.session().Connect(), 0);
  }

  void TearDown() override {
    // The worker is stopped before editor_ is destroyed because its hooks dereference editor_. The
    // inspector module is freed before the core releases its own libraries.
    core_.StopWorker(3s);
    editor_.reset();
    if (module_) FreeSharedLibrary(module_);
    core_.ReleaseLibraries();
    core_.SetUi(nullptr);
  }

  QWidget* Window() {
    // The editor hands out a native window id, and QWidget::find maps it back to the Qt widget; a
    // null handle means the window is closed.
    PropInsWindow handle = editor_->Window();
    return handle ? QWidget::find(reinterpret_cast<WId>(handle)) : nullptr;
  }
  template <typename T>
  T* Part(const char* name) {
    QWidget* window = Window();
    // Looks up a child by object name; null when the window is gone or has no such child.
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  std::string Value(int row) {
    // Zero-filled, so the result is empty if the library writes nothing into it.
    char text[256] = {};
    inspector_.PropIns_GetPropertyValue(row, text, sizeof text);
    return text;
  }
  std::string Title() { return Window() ? Window()->windowTitle().toStdString() : ""; }
  // An edit as the user makes it in the grid's value column.
  void Edit(int row, const char* value) {
    auto* grid = Part<QAbstractItemView>("inspectorGrid");
    ASSERT_NE(grid, nullptr);
    // Column 1 holds the value; setData goes through the model as a committed edit would, and it
    // must be accepted.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(row, 1), QString::fromLatin1(value),
                                       Qt::EditRole));
  }

  int turnaround_ms_ = 2;
  test::TempDir dir_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
  HostCore core_;
  test::RecordingUiPort ui_;
  LibraryHandle module_ = nullptr;
  InspectorLibrary inspector_;
  std::unique_ptr<ScannerPropertiesEditor> editor_;
};

TEST_F(ScannerPropertiesTest, OpensWithEveryRowReadAndSavesOnlyChangedRows) {
  // Parameter 2 is set to 0 before opening, so row 2 reads as Disable.
  sim_->Control("PARAM 2 0");
  editor_->Open(nullptr);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Title(), "Scanner Properties: ");
  // Three of the four list entries become rows.
  ASSERT_EQ(inspector_.PropIns_GetCount(), 3);
  EXPECT_EQ(Value(0), "Medium");
  EXPECT_EQ(Value(1), "30");
  EXPECT_EQ(Value(2), "Disable");
  // The malformed row is left out with a status line.
  std::vector<std::string> lines;
  // Keeps only the status lines about the parameter list; exactly one must name the dropped entry.
  for (const std::string& line : ui_.AllLines()) {
    if (line.find("parameter list") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(Out of range)"), std::string::npos) << lines[0];
  // Toolbar and buttons are usable once reading has ended.
  auto* save = Part<QPushButton>("id2001");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  for (const char* id : {"id3000", "id3001", "id3002"}) {
    auto* button = Part<QToolButton>(id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_TRUE(button->isEnabled()) << id;
  }
  EXPECT_EQ(Part<QToolButton>("id3002")->text().toStdString(), "Set Defaults");

  // High maps to 3 through Tag1, and the power-off delay goes to 200. Parameter 2 is then changed
  // on the emulator behind the editor's back.
  Edit(0, "High");
  Edit(1, "200");
  sim_->Control("PARAM 2 1");  // not edited: the editor must not write its stale "Disable"
  QTest::mouseClick(save, Qt::LeftButton);
  QTest::qWait(50);
  // No message box means the save reported no error.
  EXPECT_TRUE(ui_.Boxes().empty());
  // After the save the emulator holds 3 and 200. Parameter 2 is still 1 because its row was never
  // edited.
  EXPECT_EQ(sim_->Control("PARAM 1"), "3");
  EXPECT_EQ(sim_->Control("PARAM 10"), "200");
  EXPECT_EQ(sim_->Control("PARAM 2"), "1");
}

TEST_F(ScannerPropertiesTest, SetDefaultsReloadsTheRowsFromTheWorker) {
  // Parameter 1 at 0 reads Off. Set Defaults runs on the worker, and the reload hook later shows
  // the default Medium, so both the value and the save button are polled.
  sim_->Control("PARAM 1 0");
  editor_->Open(nullptr);
  ASSERT_EQ(Value(0), "Off");
  QTest::mouseClick(Part<QToolButton>("id3002"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Value(0) == "Medium"; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Part<QPushButton>("id2001")->isEnabled(); }, 5000));
  EXPECT_EQ(Title(), "Scanner Properties: ");
  const auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly one box, the success report for the defaults.
  EXPECT_EQ(boxes[0].caption, "OK!");
  EXPECT_EQ(boxes[0].text, "Operation Completed Successfully!-Default Settings Loaded.");

  // id3001 produces a Report box whose text starts with Scanner Time:.
  QTest::mouseClick(Part<QToolButton>("id3001"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui_.Boxes().size() == 2; }, 15000));
  EXPECT_EQ(ui_.Boxes()[1].caption, "Report");
  EXPECT_EQ(ui_.Boxes()[1].text.rfind("Scanner Time: ", 0), 0u) << ui_.Boxes()[1].text;
}

TEST_F(ScannerPropertiesTest, SetTimeFromTheToolbarSetsTheScannersClock) {
  editor_->Open(nullptr);
  bool filled = false;
  // Once the set-time dialog is up as the active modal widget, this timer fills it. Fields id460
  // to id465 are month, day, year, hour, minute and second, so 07 04 31 15 20 00 becomes
  // 2031-07-04T15:20 on the emulator; id1 is OK.
  QTimer::singleShot(200, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Any other modal widget, or none, leaves filled false, and the test fails below.
    if (!dialog || dialog->objectName() != "id107") return;
    const char* values[] = {"07", "04", "31", "15", "20", "00"};
    for (int i = 0; i < 6; ++i) {
      dialog->findChild<QLineEdit*>(QStringLiteral("id%1").arg(460 + i))
          ->setText(QString::fromLatin1(values[i]));
    }
    filled = true;
    dialog->findChild<QPushButton*>(QStringLiteral("id1"))->click();
  });
  QTest::mouseClick(Part<QToolButton>("id3000"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui_.Boxes().empty(); }, 5000));
  EXPECT_TRUE(filled);
  EXPECT_EQ(ui_.Boxes().back().text, "Scanner Time Set Successfully.");
  // Only the first 16 characters are compared, so the seconds do not matter.
  EXPECT_EQ(sim_->Control("TIME").substr(0, 16), "2031-07-04T15:20");
}

// A scanner slow enough to press Cancel while the rows are read.
class SlowScannerPropertiesTest : public ScannerPropertiesTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which passes it to the emulator. This makes reading 30 rows slow
    // enough for the Cancel at 600 ms to land while the rows are still being read.
    turnaround_ms_ = 60;
    std::string many = "[PROPS]\n";
    // Thirty entries, each with Param n = n and an NR: tag, so a row that has been read shows the
    // emulator's raw value.
    for (int n = 1; n <= 30; ++n) {
      many += "Name" + std::to_string(n) + "=P" + std::to_string(n) + "\nParam" +
              std::to_string(n) + "=" + std::to_string(n) + "\nTag" + std::to_string(n) + "=NR:\n";
    }
    ScannerPropertiesTest::SetUp();
    // Written after the base SetUp has built the editor; the 30 rows asserted below show the list
    // is read when the editor opens.
    test::WriteFile(dir_ / "propeng.ini", many);
  }
};

TEST_F(SlowScannerPropertiesTest, CancelStopsTheReadingAndKeepsTheWindow) {
  bool clicked = false;
  // Fires while Open is still reading; clicked stays false if the window is not up yet.
  QTimer::singleShot(600, [&] {
    auto* cancel = Part<QPushButton>("id2002");
    if (!cancel) return;
    QTest::mouseClick(cancel, Qt::LeftButton);
    clicked = true;
  });
  editor_->Open(nullptr);
  ASSERT_TRUE(clicked);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Title(), "Scanner Properties: ");
  ASSERT_EQ(inspector_.PropIns_GetCount(), 30);
  // Row 0 was read before Cancel, since parameter 1 is 2 on the emulator; row 29 never was.
  EXPECT_EQ(Value(0), "2");
  EXPECT_EQ(Value(29), "");  // never read
  EXPECT_TRUE(Part<QPushButton>("id2001")->isEnabled());
  // Cancel once the reading has ended closes the window.
  QTest::mouseClick(Part<QPushButton>("id2002"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window() == nullptr; }, 5000));
}

TEST(SetTimeFieldsTest, FieldsFromTheClockAndTheBufferFromTheFields) {
  // 2005-02-03 14:05:09 comes out as two-digit strings, the year as 05, and they are concatenated
  // here month first.
  const ClockFields at = ClockFieldsAt(LocalTime{2005, 2, 3, 14, 5, 9, 0});
  EXPECT_EQ(at.month + at.day + at.year + at.hour + at.minute + at.second, "020305140509");

  // Each row gives the six fields in month, day, year, hour, minute, second order and the expected
  // buffer seconds first: 02 03 05 14 05 09 becomes {9, 5, 14, 3, 2, 5}. Padded fields are
  // accepted, and a four-digit year keeps its last two digits (2099 gives 99). 1999, month 13, an
  // empty second and a non-number are refused.
  struct Row {
    ClockFields fields;
    std::array<int, 6> clock;  // seconds first; -1: refused
    const char* problem;
  } rows[] = {
      {{"02", "03", "05", "14", "05", "09"}, {9, 5, 14, 3, 2, 5}, ""},
      {{" 12", "31 ", "2099", "23", "59", "59"}, {59, 59, 23, 31, 12, 99}, ""},
      {{"13", "03", "05", "14", "05", "09"}, {-1}, "The month must be a number from 1 to 12."},
      {{"02", "03", "1999", "14", "05", "09"}, {-1}, "The year must be"},
      {{"02", "03", "05", "14", "05", ""}, {-1}, "The second must be"},
      {{"02", "x", "05", "14", "05", "09"}, {-1}, "The day must be"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields.year + "/" + row.fields.month + "/" + row.fields.second);
    std::string problem;
    auto clock = ClockBufferFor(row.fields, problem);
    // {-1} leaves the other five elements at zero; only the first element marks a refused row.
    if (row.clock[0] < 0) {
      EXPECT_FALSE(clock.has_value());
      // rfind at position 0 is a prefix test: the message must start with the expected text.
      EXPECT_EQ(problem.rfind(row.problem, 0), 0u) << problem;
    } else {
      ASSERT_TRUE(clock.has_value()) << problem;
      for (int i = 0; i < 6; ++i) EXPECT_EQ((*clock)[i], row.clock[i]) << i;
    }
  }
}

TEST(SetTimeDialogTest, OkSendsTheFieldsAndReportsEitherWay) {
  App();
  CoreContext context;
  test::RecordingUiPort ui;
  // For both status 0 and status -3, OK sends the same buffer and accepts the dialog; only the
  // report box differs.
  for (int32_t status : {0, -3}) {
    std::vector<unsigned char> sent;
    SetTimeDialog dialog(
        [&](unsigned char* clock) {
          sent.assign(clock, clock + 6);
          return status;
        },
        ui);
    EXPECT_EQ(dialog.objectName(), "id107");
    EXPECT_EQ(dialog.windowTitle(), "Set Scanner Time:");
    const char* values[] = {"12", "24", "26", "08", "30", "00"};
    for (int i = 0; i < 6; ++i) {
      auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("id%1").arg(460 + i));
      ASSERT_NE(field, nullptr) << i;
      field->setText(QString::fromLatin1(values[i]));
    }
    dialog.findChild<QPushButton*>(QStringLiteral("id1"))->click();
    // Seconds first: 00 30 08 24 12 26, from the fields entered in month, day, year, hour, minute,
    // second order.
    EXPECT_EQ(sent, (std::vector<unsigned char>{0, 30, 8, 24, 12, 26}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const auto boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Set Time.");
  EXPECT_EQ(boxes[0].text, "Scanner Time Set Successfully.");
  EXPECT_EQ(boxes[1].caption, "Set Time ...");
  EXPECT_EQ(boxes[1].text, "Error. Set Time Command Failed!");

  // A field the clock cannot hold sends nothing and keeps the dialog open.
  bool called = false;
  SetTimeDialog dialog(
      [&](unsigned char*) {
        called = true;
        return 0;
      },
      ui);
  dialog.show();
  // id463 is the hour field; 24 is out of range, so OK is refused before the callback runs.
  dialog.findChild<QLineEdit*>(QStringLiteral("id463"))->setText(QStringLiteral("24"));
  dialog.findChild<QPushButton*>(QStringLiteral("id1"))->click();
  EXPECT_FALSE(called);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(ui.Boxes().back().text, "The hour must be a number from 0 to 23.");
}

}  // namespace
}  // namespace vnt
