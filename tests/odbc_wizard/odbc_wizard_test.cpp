/*
 * Drives the ODBC connection wizard with simulated clicks, key presses and pastes, on a host core
 * whose settings, connection file and databases live in a temporary folder. A recording UI port
 * captures every message box and log line, and can be scripted with the answer to the next
 * question. Widgets are found by object names of the form idNNNN, and grid values are typed
 * through the grid's in-place line edit (1052). The end-to-end tests go on to start the core's
 * worker against a scanner emulator and poll the chosen database until the emulator's two barcodes
 * arrive.
 */
#include "dialogs/odbc_wizard/odbc_wizard.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/settings_keys.h"
#include "dialogs/odbc_wizard/odbc_grid.h"
#include "host/host_core.h"
#include "platform/dynlib.h"
#include "tests/db/odbc_test_env.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One QApplication for the whole process, created on first use and never destroyed. argc and argv
// are static because QApplication keeps referring to them after construction.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_odbc_wizard";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The wizard on a host core whose settings, ODBCCON.TXT and database live in a temporary
// folder; its message boxes are answered by a recording UI port.
class OdbcWizardTest : public testing::Test {
 protected:
  void SetUp() override {
    App();
    // The communication library comes from the build's program directory; the files the
    // wizard writes go to the test's own folder.
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
    core_.context().SetUi(&ui_);
    // Fatal errors are collected rather than ending the process, so a test can require the list to
    // stay empty.
    core_.context().fatal_exit.Install([this](const FatalError& e) { fatal_.push_back(e); });
    // MULTI_ODBC_MODE=1 is set and the log folder is placed inside the temporary folder.
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=COM1\nCOMBaudRate=115200\nLOG_DIR=" +
                                          (dir_ / "log").string() + "\nMULTI_ODBC_MODE=1\n");
    ASSERT_TRUE(core_.LoadSettingsAndLibrary((dir_ / "vnt.ini").string()));
    SetProgramDirectory(dir_.str() + "/");
    ASSERT_TRUE(core_.LoadDeliverySettings());
  }

  // Teardown runs in reverse of setup. The wizard goes first, since it uses services built on the
  // core. Then the worker is given three seconds to stop, the database error mode is set to NONE
  // and the connection closed, and the libraries are released. Last, the UI port is detached and
  // the build's program directory restored for the next test.
  void TearDown() override {
    wizard_.reset();
    core_.StopWorker(3s);
    core_.db().SetDbErrorMode("NONE");
    core_.db().CloseConnection();
    core_.ReleaseLibraries();
    core_.context().SetUi(nullptr);
    SetProgramDirectory(std::string(VANTREL_PROGRAM_DIR) + "/");
  }

  void Open() {
    // Each call makes a new wizard, and replacing the pointer destroys the previous one. Waiting
    // for exposure lets the mouse clicks reach shown widgets.
    wizard_ = std::make_unique<OdbcWizard>(services_);
    wizard_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard_.get()));
  }

  template <typename T>
  T* Find(int id) {
    // When no child has the name "id" plus the number, this records a failure and returns null.
    T* w = wizard_->findChild<T*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  void Click(int id) {
    QAbstractButton* button = Find<QAbstractButton>(id);
    // A click on a hidden or disabled button would do nothing. The assertion therefore makes such
    // a click fail instead of passing silently.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool Enabled(int id) { return Find<QWidget>(id)->isEnabled(); }
  bool Visible(int id) { return Find<QWidget>(id)->isVisible(); }
  void Choose(int combo_id, const std::string& text) {
    QComboBox* box = Find<QComboBox>(combo_id);
    // Matches the exact item text. setCurrentIndex emits the same change signal as a user's pick.
    const int index = box->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    box->setCurrentIndex(index);
  }
  // Returns the text shown in box 1010. On page 2 that text shows a password as "***", while
  // wizard_->descriptor() holds the real value. On page 3 the box holds the INSERT statement.
  std::string Descriptor() { return Find<QPlainTextEdit>(1010)->toPlainText().toStdString(); }
  // Returns the first row whose name matches exactly. When none matches, it records a failure and
  // returns -1.
  int RowOf(const std::string& name) {
    const auto& rows = wizard_->grid()->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  // Selects a grid row and types its new value into the in-place edit box.
  void Type(const std::string& name, const std::string& value) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0);
    OdbcGrid* grid = wizard_->grid();
    // Clicks 60 pixels left of the row's centre, then requires that row to be current and the
    // editor 1052 to be shown.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row)).center() - QPoint(60, 0));
    ASSERT_EQ(grid->currentRow(), row);
    QLineEdit* edit = Find<QLineEdit>(1052);
    ASSERT_TRUE(edit->isVisible());
    edit->selectAll();
    // An empty value is entered by deleting the selection, because typing an empty string would
    // leave the old text in place.
    if (value.empty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, QString::fromStdString(value));
    }
    // The grid row must already hold the typed value, with no separate commit step.
    ASSERT_EQ(grid->rows()[row].value, value);
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : ui_.Boxes()) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
  // Joins every log line and every box caption and text. Tests use it to prove that a password
  // appears nowhere the user can see.
  std::string AllUiText() {
    std::string all;
    for (const auto& line : ui_.AllLines()) all += line + "\n";
    for (const auto& box : ui_.Boxes()) all += box.caption + box.text + "\n";
    return all;
  }

  // Page 1 to 2 with a predefined target.
  void StartWithTarget(const std::string& target) {
    // The predefined-target method (radio 1001) is checked on opening, so picking from list 1009
    // is enough for Next (1007).
    Open();
    Choose(1009, target);
    Click(1007);
    ASSERT_EQ(wizard_->page(), 2);
  }
  // Page 2 to the summary: test, name the table and its fields, answer the table question.
  void TestAndNameTable(const std::string& table, const std::string& fields) {
    // The Test button must add exactly one box, the success message. After it, Next is enabled and
    // Test disabled. On page 3, Back (1006) is disabled. The Table Name and Fields rows build the
    // INSERT statement around fixed placeholders. A Yes is scripted before Next for the question
    // that may follow, and the caller checks which page results.
    const size_t boxes = ui_.Boxes().size();
    Click(1014);
    ASSERT_EQ(ui_.Boxes().size(), boxes + 1) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(ui_.Boxes().back().text,
              "OK, Connection Successful!\r\nClick On Next Button to define table where barcodes "
              "will be stored.");
    ASSERT_TRUE(Enabled(1007));
    EXPECT_FALSE(Enabled(1014));
    Click(1007);
    ASSERT_EQ(wizard_->page(), 3);
    EXPECT_FALSE(Enabled(1006));
    Type("Table Name", table);
    Type("Fields", fields);
    EXPECT_EQ(Descriptor(), "INSERT INTO " + table + "(" + fields +
                                ") VALUES ('BARCODE','CODTYPE','TIMESTAMP','SYSTIME','SCANNERID')");
    ui_.ScriptAnswer(kIdYes);
    Click(1007);
  }
  // The emulator holds two barcodes; a manual read hands them to the database sink.
  void ReadFromScanner() {
    // Two lines of the form "3 - code" give the emulator two barcodes to hand out.
    test::WriteFile(dir_ / "barcodes.txt", "3 - 4006381333931\n3 - 9780201379624\n");
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string()});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
    // The session's sleep becomes a no-op, so reads don't wait in real time.
    core_.session().sleep = [](std::chrono::milliseconds) {};
    core_.StartWorker();
    // The test waits until one thread is waiting on the worker's wake signal, at most ten seconds,
    // before it touches the session.
    ASSERT_TRUE(core_.context().worker.wake.AwaitWaiters(1, 10s));
    // The session is driven under the same mutex the worker uses.
    std::lock_guard lock(core_.session_mutex());
    core_.session().LoadSelection();
    ASSERT_EQ(core_.session().Connect(), 0) << testing::PrintToString(ui_.AllLines());
    ASSERT_TRUE(core_.session().ReadData());
  }
  template <typename Pred>
  bool AwaitRows(const std::string& connection, const std::string& sql, Pred pred) {
    // Polls every 50 ms for up to 20 seconds and returns false when time runs out. qWait keeps
    // Qt's event loop running between polls.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred(test::QueryRows(connection, sql))) return true;
      QTest::qWait(50);
    }
    return false;
  }

  test::TempDir dir_;
  test::RecordingUiPort ui_;
  HostCore core_;
  std::vector<FatalError> fatal_;
  // Declared after core_ because it is built from core_'s context and database, and members are
  // initialised in declaration order.
  OdbcWizardServices services_{core_.context(), core_.db()};
  std::unique_ptr<OdbcWizard> wizard_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
};

TEST_F(OdbcWizardTest, OpensOnTheMethodPageWithTheListsFilled) {
  Open();
  EXPECT_EQ(wizard_->windowTitle(), "ODBC Connection Wizard ...");
  EXPECT_EQ(wizard_->page(), 1);
  EXPECT_TRUE(Find<QRadioButton>(1001)->isChecked());
  EXPECT_EQ(Find<QGroupBox>(1033)->title(), " Connection Methods: ");
  // On opening, Back, Next, New DSN (1003), both other lists and the descriptor box are disabled.
  // The page-2 and page-4 controls are hidden.
  for (int id : {1006, 1007, 1003, 1011, 1012, 1010}) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {1013, 1014, 1016, 1015}) EXPECT_FALSE(Visible(id)) << id;
  QComboBox* targets = Find<QComboBox>(1009);
  // The target list holds 18 entries, sorted, with none picked.
  EXPECT_EQ(targets->count(), 18);
  EXPECT_EQ(targets->itemText(0), "Access");  // sorted
  EXPECT_EQ(targets->currentIndex(), -1);
  EXPECT_GE(Find<QComboBox>(1011)->findText("SQLite3"), 0);
  EXPECT_GE(Find<QComboBox>(1012)->findText(test::kTestDsn), 0);

  // Each method enables its own list; "Next >>" waits for a pick.
  Click(1002);
  EXPECT_TRUE(Enabled(1012));
  EXPECT_TRUE(Enabled(1003));
  EXPECT_FALSE(Enabled(1009));
  EXPECT_FALSE(Enabled(1007));
  Choose(1012, test::kTestDsn);
  EXPECT_TRUE(Enabled(1007));
  // Switching to the driver method (1004) drops the pick, so Next is disabled again.
  Click(1004);
  EXPECT_FALSE(Enabled(1007));
  EXPECT_FALSE(Enabled(1012));
  EXPECT_TRUE(Enabled(1011));
}

TEST_F(OdbcWizardTest, EachMethodBuildsItsDescriptorAndGrid) {
  struct Case {
    int radio;
    int list;
    std::string pick;
    std::string descriptor;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1001,
       1009,
       "Access",
       "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;UID=;PWD=;",
       {"DRIVER", "DBQ", "UID", "PWD"}},
      {1002,
       1012,
       test::kTestDsn,
       std::string("DSN=") + test::kTestDsn + ";UID=;PWD=;",
       {"DSN", "UID", "PWD"}},
      {1004, 1011, "SQLite3", "Driver={SQLite3};UID=;PWD=;", {"DRIVER", "UID", "PWD"}},
  };
  for (const Case& c : cases) {
    // Every case opens a fresh wizard, and the last line of the loop destroys it.
    Open();
    Click(c.radio);
    Choose(c.list, c.pick);
    Click(1007);
    ASSERT_EQ(wizard_->page(), 2) << c.pick;
    EXPECT_EQ(Descriptor(), c.descriptor);
    std::vector<std::string> names;
    for (const auto& row : wizard_->grid()->rows()) names.push_back(row.name);
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(Visible(1013) && Visible(1014) && Enabled(1010) && Enabled(1006));
    EXPECT_FALSE(Visible(1001));
    EXPECT_FALSE(Enabled(1007));
    std::vector<std::string> topics;
    // The help hook captures the local vector by reference. It is cleared after the click so that
    // no later click writes to that vector once it is gone.
    services_.open_help = [&](std::string_view topic) { topics.emplace_back(topic); };
    Click(1005);
    EXPECT_EQ(topics, std::vector<std::string>{"id63.htm"});
    services_.open_help = nullptr;
    // Back to the method page, which keeps its choice.
    Click(1006);
    EXPECT_EQ(wizard_->page(), 1);
    EXPECT_TRUE(Visible(1001) && Enabled(1007));
    EXPECT_FALSE(Visible(1013));
    wizard_.reset();
  }
}

TEST_F(OdbcWizardTest, FileRowPicksAFileAndThePasswordStaysMasked) {
  // The file-picker hook returns a fixed path instead of showing a dialog.
  services_.pick_file = [this](QWidget*) { return (dir_ / "orders.mdb").string(); };
  StartWithTarget("Access");
  OdbcGrid* grid = wizard_->grid();
  grid->setCurrentRow(RowOf("DBQ"));
  // The DBQ row shows no text editor; its value comes from button 1050.
  EXPECT_FALSE(Find<QLineEdit>(1052)->isVisible());
  Click(1050);
  EXPECT_EQ(wizard_->descriptor(), "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=" +
                                       (dir_ / "orders.mdb").string() + ";UID=;PWD=;");
  Type("PWD", "s3cret");
  // The password is typed with password echo. The real value reaches the wizard's descriptor,
  // while box 1010 shows PWD=***.
  EXPECT_EQ(Find<QLineEdit>(1052)->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Contains(wizard_->descriptor(), ";PWD=s3cret;"));
  EXPECT_FALSE(Contains(Descriptor(), "s3cret"));
  EXPECT_TRUE(Contains(Descriptor(), "PWD=***;"));

  // A descriptor edited by hand keeps the hidden password and refills the grid; leaving the
  // box for the grid takes it over before the grid edit.
  QPlainTextEdit* box = Find<QPlainTextEdit>(1010);
  box->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
  box->setPlainText("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;UID=;PWD=***;EXTRA=1;");
  // Focus is in box 1010, so the click that Type makes on the grid takes the hand-edited text over
  // first. The grid then has five rows, EXTRA included, and the masked password is put back.
  Type("UID", "me");
  EXPECT_EQ(wizard_->descriptor(),
            "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;UID=me;PWD=s3cret;EXTRA=1;");
  EXPECT_EQ(grid->rows().size(), 5u);
  box->setPlainText("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=x.mdb;UID=me;PWD=***;EXTRA=1;");
  // The test connection fails (no such driver) and reports without the password.
  Click(1014);
  EXPECT_EQ(wizard_->descriptor(),
            "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=x.mdb;UID=me;PWD=s3cret;EXTRA=1;");
  EXPECT_EQ(grid->rows().size(), 5u);
  EXPECT_EQ(wizard_->page(), 2);
  EXPECT_TRUE(Enabled(1014));
  EXPECT_FALSE(Enabled(1007));
  ASSERT_FALSE(ui_.Boxes().empty());
  EXPECT_FALSE(Contains(AllUiText(), "s3cret"));
}

TEST_F(OdbcWizardTest, RefusesWhatItCannotHoldAndKeepsTheLastGoodText) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string kept_descriptor;
  };
  const std::string start = "DRIVER={SQLite3};DATABASE=;TIMEOUT=5000;UID=;PWD=;";
  std::string many = "DSN=a;";
  // "DSN=a;" plus 17 pairs gives 18 pairs, one more than the grid holds.
  for (int i = 0; i < 17; ++i) many += "K" + std::to_string(i) + "=1;";
  const Case cases[] = {
      {"a value over 256 characters pasted into the grid",
       [&] {
         Type("UID", "me");
         QLineEdit* edit = Find<QLineEdit>(1052);
         // A 257-character paste replaces the selection. The editor must keep "me", and one
         // VANTREL box must report the refusal.
         QApplication::clipboard()->setText(QString(257, 'x'));
         edit->selectAll();
         QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
         EXPECT_EQ(edit->text(), "me");
       },
       "DRIVER={SQLite3};DATABASE=;TIMEOUT=5000;UID=me;PWD=;"},
      {"a descriptor of 18 pairs typed by hand",
       [&] {
         Find<QPlainTextEdit>(1010)->setPlainText(QString::fromStdString(many));
         Click(1014);
       },
       start},
  };
  for (const Case& c : cases) {
    StartWithTarget("SQLite3");
    const size_t boxes = ui_.Boxes().size();
    c.act();
    ASSERT_EQ(ui_.Boxes().size(), boxes + 1) << c.what;
    // Either refusal adds exactly one box, and both cases stay on page 2.
    EXPECT_EQ(ui_.Boxes().back().caption, "VANTREL") << c.what;
    EXPECT_EQ(wizard_->descriptor(), c.kept_descriptor) << c.what;
    EXPECT_EQ(wizard_->page(), 2) << c.what;
    wizard_.reset();
  }
}

TEST_F(OdbcWizardTest, SqliteFromTargetToStoredScannerRows) {
  const fs::path database = dir_ / "scans.db";
  const std::string connection = test::SqliteConnectionString(database);
  test::RunSql(connection, {"CREATE TABLE scans (code TEXT, kind TEXT, stamp TEXT, pc TEXT, "
                            "scanner TEXT)"});
  StartWithTarget("SQLite3");
  Type("DATABASE", database.string());
  EXPECT_EQ(Descriptor(),
            "DRIVER={SQLite3};DATABASE=" + database.string() + ";TIMEOUT=5000;UID=;PWD=;");

  // A misspelt table is reported and keeps the table page open.
  const size_t boxes_before = ui_.Boxes().size();
  // The misspelt table adds four boxes: the success box from Test, the question "Verify that >
  // scanz < table exists?", the failed select, and the driver's own error. The scripted Yes
  // answers the question.
  TestAndNameTable("scanz", "code,kind,stamp,pc,scanner");
  EXPECT_EQ(wizard_->page(), 3);
  const auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), boxes_before + 4) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes[boxes.size() - 3].text, "Verify that > scanz < table exists?");
  EXPECT_EQ(boxes[boxes.size() - 2].caption, "Following SQL statement failed.");
  EXPECT_EQ(boxes[boxes.size() - 2].text,
            "select * from scanz - FAILED! \nPlease, verify that correct table name is entered. "
            "[scanz]");
  EXPECT_EQ(boxes.back().caption, "Error!");  // the driver's diagnostic

  Type("Table Name", "scans");
  // A new Yes is scripted for the question on the second try.
  ui_.ScriptAnswer(kIdYes);
  Click(1007);
  ASSERT_EQ(wizard_->page(), 4);
  EXPECT_TRUE(wizard_->table_verified());
  EXPECT_TRUE(Visible(1015) && Visible(1016));
  // On page 4 only Finish (1015) and the summary (1016) remain. Back, Next, Cancel (1008), Help
  // and the other page-2 and page-3 controls are hidden.
  for (int id : {1013, 1014, 1010, 1007, 1005, 1006, 1008, 1033}) EXPECT_FALSE(Visible(id)) << id;
  const std::string tested =
      "DRIVER={SQLite3};DATABASE=" + database.string() + ";TIMEOUT=5000;UID=;PWD=;";
  EXPECT_EQ(Find<QPlainTextEdit>(1016)->toPlainText().toStdString(),
            "ODBC connection verified. Status OK.\n\nUsing Connection string:\n" + tested +
                "\n\nTable Name scans verified. Status OK.\n\nClick On Finish to activate "
                "connection.");

  // A file from before that others could read is replaced by a private one.
  test::WriteFile(dir_ / "ODBCCON.TXT", "DSN=old;PWD=old;\r\nINSERT INTO old(a) VALUES (1)\r\n");
  // The old file is made readable by group and others (0644) before Finish. The file must come
  // back with mode 0600, holding only the tested connection line and the statement, each ending in
  // CRLF.
  fs::permissions(dir_ / "ODBCCON.TXT", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
  Click(1015);
  EXPECT_EQ(wizard_->result(), QDialog::Accepted);
  const std::string statement =
      "INSERT INTO scans(code,kind,stamp,pc,scanner) VALUES "
      "('BARCODE','CODTYPE','TIMESTAMP','SYSTIME','SCANNERID')";
  EXPECT_EQ(test::ReadFile(dir_ / "ODBCCON.TXT"), tested + "\r\n" + statement + "\r\n");
  struct stat info;
  ASSERT_EQ(stat((dir_ / "ODBCCON.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(core_.context().settings.ReadString(keys::kOdbcVerified, ""), "YES");
  EXPECT_EQ(core_.db().StatementTemplate(), statement);
  EXPECT_TRUE(fatal_.empty());

  // Rows in the table prove that the core's sink uses the new connection and statement for real
  // reads.
  ReadFromScanner();
  EXPECT_TRUE(AwaitRows(connection, "SELECT code, kind, scanner FROM scans ORDER BY code",
                        [](const auto& rows) { return rows.size() == 2; }))
      << testing::PrintToString(ui_.AllLines());
  const auto rows = test::QueryRows(connection, "SELECT code FROM scans ORDER BY code");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "4006381333931");
  EXPECT_EQ(rows[1][0], "9780201379624");
}

TEST_F(OdbcWizardTest, PostgresWithPasswordFromTargetToStoredScannerRows) {
  VNT_REQUIRE_POSTGRES(connection);
  // The process id in the table name keeps concurrent runs from sharing a table.
  const std::string table = "wizard_scans_" + std::to_string(getpid());
  test::RunSql(connection, {"DROP TABLE IF EXISTS " + table,
                            "CREATE TABLE " + table +
                                " (code TEXT, kind TEXT, stamp TEXT, pc TEXT, scanner TEXT)"});
  auto env = [](const char* name) {
    // An unset variable gives an empty string.
    return std::string(std::getenv(name) ? std::getenv(name) : "");
  };
  // A server without a password (trust) takes any: one is typed all the same, so that its
  // way into ODBCCON.TXT and its absence from every box and line are seen.
  std::string password = env("VANTREL_TEST_PG_PASSWORD");
  if (password.empty()) password = "wizard-s3cret";
  StartWithTarget("PostgreSQL");
  Type("SERVER", env("VANTREL_TEST_PG_HOST"));
  Type("PORT", env("VANTREL_TEST_PG_PORT"));
  Type("DATABASE", env("VANTREL_TEST_PG_DATABASE"));
  Type("UID", env("VANTREL_TEST_PG_USER"));
  Type("PWD", password);
  TestAndNameTable(table, "code,kind,stamp,pc,scanner");
  ASSERT_EQ(wizard_->page(), 4) << testing::PrintToString(BoxTexts());
  Click(1015);

  const std::string file = test::ReadFile(dir_ / "ODBCCON.TXT");
  // The file holds the real password, while the page-4 summary does not.
  EXPECT_TRUE(Contains(file, ";PWD=" + password + ";"));
  EXPECT_FALSE(Contains(Find<QPlainTextEdit>(1016)->toPlainText().toStdString(), password));
  ReadFromScanner();
  EXPECT_TRUE(AwaitRows(connection, "SELECT code FROM " + table, [](const auto& rows) {
    return rows.size() == 2;
  })) << testing::PrintToString(ui_.AllLines());
  EXPECT_FALSE(Contains(AllUiText(), password));
  test::RunSql(connection, {"DROP TABLE " + table});
}

TEST_F(OdbcWizardTest, SplitterDragMovesTheColumnBorderAndLosingTheMouseKeepsIt) {
  StartWithTarget("SQLite3");
  OdbcGrid* grid = wizard_->grid();
  QWidget* view = grid->viewport();
  Type("UID", "me");
  // splitter_x is the border between the name and value columns. A start above 100 keeps the
  // border positive after moving it 80 pixels left.
  const int start = grid->splitter_x();
  ASSERT_GT(start, 100);
  const int y = grid->visualItemRect(grid->item(0)).center().y();
  // A press 3 pixels right of the border grabs it and hides the editor. Releasing at start-80
  // moves the border there and clears the current row.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(start + 3, y));
  EXPECT_TRUE(grid->dragging());
  EXPECT_FALSE(Find<QLineEdit>(1052)->isVisible());
  QTest::mouseMove(view, QPoint(start - 80, y));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(start - 80, y));
  EXPECT_FALSE(grid->dragging());
  EXPECT_EQ(grid->splitter_x(), start - 80);
  EXPECT_EQ(grid->currentRow(), -1);
  // The editor now starts at the new border.
  Type("UID", "you");
  EXPECT_EQ(Find<QLineEdit>(1052)->x(), start - 80);
  // A drag that loses the mouse ends with the border where it was; far drags stop short of
  // the grid's edges.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(start - 78, y));
  // The second drag starts 2 pixels right of the new border and goes off toward x=5000. The focus
  // loss then ends it with the border left at start-80.
  QTest::mouseMove(view, QPoint(5000, y));
  QFocusEvent lost(QEvent::FocusOut);
  QApplication::sendEvent(grid, &lost);
  EXPECT_FALSE(grid->dragging());
  EXPECT_EQ(grid->splitter_x(), start - 80);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(start - 80, y));
  // A release at x=0 puts the border at 10.
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(0, y));
  EXPECT_EQ(grid->splitter_x(), 10);
}

TEST_F(OdbcWizardTest, FailedTestStaysForAnotherTryAndCancelWritesNothing) {
  // The core's connection string before the wizard runs. Cancel must bring it back.
  core_.db().SetConnectionString("DSN=before;");
  StartWithTarget("SQLite3");
  // The database path points into folders that don't exist, so the test connection fails with an
  // "Error!" box. The wizard stays on page 2 with Test enabled.
  Type("DATABASE", (dir_ / "no" / "such" / "dir.db").string());
  Click(1014);
  EXPECT_EQ(wizard_->page(), 2);
  EXPECT_TRUE(Enabled(1014));
  EXPECT_FALSE(Enabled(1007));
  ASSERT_GE(ui_.Boxes().size(), 1u);
  EXPECT_EQ(ui_.Boxes().back().caption, "Error!");

  const fs::path database = dir_ / "ok.db";
  Type("DATABASE", database.string());
  Click(1014);
  EXPECT_TRUE(Enabled(1007));
  // An edit after a good test has to pass the test again.
  Type("TIMEOUT", "4000");
  EXPECT_FALSE(Enabled(1007));
  EXPECT_TRUE(Enabled(1014));
  Type("TIMEOUT", "5000");
  Click(1014);
  ASSERT_TRUE(Enabled(1007));
  // Cancel (1008) rejects the dialog. It writes no file, leaves the verified setting empty, closes
  // the tested connection and restores the old string.
  Click(1008);
  EXPECT_EQ(wizard_->result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(dir_ / "ODBCCON.TXT"));
  EXPECT_EQ(core_.context().settings.ReadString(keys::kOdbcVerified, ""), "");
  // The sink keeps what it had: the tested connection is closed, the old string back.
  EXPECT_FALSE(core_.db().IsConnected());
  EXPECT_EQ(core_.db().ConnectionString(), "DSN=before;");
}

TEST_F(OdbcWizardTest, TableNotVerifiedStillFinishesAndAStatementLineBreakIsRefused) {
  StartWithTarget("SQLite3");
  Type("DATABASE", (dir_ / "t.db").string());
  Click(1014);
  Click(1007);
  Type("Table Name", "later");
  // The statement box edited onto two lines cannot go into the one-line file.
  Find<QPlainTextEdit>(1010)->setPlainText("INSERT INTO later(a)\nVALUES ('BARCODE')");
  const size_t boxes = ui_.Boxes().size();
  Click(1007);
  EXPECT_EQ(wizard_->page(), 3);
  ASSERT_EQ(ui_.Boxes().size(), boxes + 1);
  Find<QPlainTextEdit>(1010)->setPlainText("INSERT INTO later(a) VALUES ('BARCODE')");
  // A Cancel answer to the table question stays on page 3. A No goes on to page 4, where the
  // summary says the table is not verified. Finish still marks the connection verified and writes
  // the statement.
  ui_.ScriptAnswer(kIdCancel);
  Click(1007);
  EXPECT_EQ(wizard_->page(), 3);
  ui_.ScriptAnswer(kIdNo);
  Click(1007);
  ASSERT_EQ(wizard_->page(), 4);
  EXPECT_TRUE(Contains(Find<QPlainTextEdit>(1016)->toPlainText().toStdString(),
                       "Table Name later not verified."));
  Click(1015);
  EXPECT_EQ(core_.context().settings.ReadString(keys::kOdbcVerified, ""), "YES");
  EXPECT_TRUE(Contains(test::ReadFile(dir_ / "ODBCCON.TXT"),
                       "\r\nINSERT INTO later(a) VALUES ('BARCODE')\r\n"));
}

TEST_F(OdbcWizardTest, NewDsnRunsTheAdministratorOrExplainsAndRereadsTheList) {
  // A stand-in administrator that adds a data source to the user's odbc.ini.
  const fs::path ini = std::getenv("ODBCINI");
  const fs::path admin = dir_ / "dsn-admin";
  test::WriteFile(admin, "#!/bin/sh\nprintf '\\n[AddedByAdmin]\\nDriver=SQLite3\\nDatabase=" +
                             (dir_ / "a.db").string() + "\\n' >> '" + ini.string() + "'\n");
  fs::permissions(admin, fs::perms::owner_all);
  services_.data_source_admin = admin.string();
  Open();
  Click(1002);
  EXPECT_LT(Find<QComboBox>(1012)->findText("AddedByAdmin"), 0);
  // New DSN (1003) runs the configured program and then rereads the list. On success it shows no
  // box and leaves Next disabled.
  Click(1003);
  EXPECT_GE(Find<QComboBox>(1012)->findText("AddedByAdmin"), 0);
  EXPECT_FALSE(Enabled(1007));
  EXPECT_TRUE(ui_.Boxes().empty());

  services_.data_source_admin = "no-such-odbc-administrator";
  // A program that cannot be run gives one box, mentioning odbc.ini and "odbcinst -i -s", and the
  // list is kept as it was.
  Click(1003);
  ASSERT_EQ(ui_.Boxes().size(), 1u);
  EXPECT_TRUE(Contains(ui_.Boxes()[0].text, "odbc.ini"));
  EXPECT_TRUE(Contains(ui_.Boxes()[0].text, "odbcinst -i -s"));
  EXPECT_GE(Find<QComboBox>(1012)->findText("AddedByAdmin"), 0);
}

// Not a check: scripts/screenshots/odbc-wizard runs it under Xvfb for the README's picture
// of the connection grid.
TEST_F(OdbcWizardTest, ScreenshotOfTheConnectionGrid) {
  const char* out = std::getenv("VANTREL_WIZARD_SCREENSHOT");
  // The output path comes from the environment; the test is skipped when the variable is unset.
  if (!out) GTEST_SKIP() << "VANTREL_WIZARD_SCREENSHOT not set";
  StartWithTarget("SQLite3");
  Type("UID", "scanner");
  Type("PWD", "s3cret");
  Type("DATABASE", "/home/user/scans.db");
  QTest::qWait(1000);  // the window manager's frame
  // frameGeometry includes the window frame. That rectangle is grabbed from the whole screen
  // (window id 0), so the frame appears in the picture.
  const QRect frame = wizard_->frameGeometry();
  const QPixmap shot =
      wizard_->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out)));
}

}  // namespace
}  // namespace vnt
