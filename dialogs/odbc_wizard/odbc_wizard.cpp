/*
 * A four-page dialog that builds and checks the ODBC connection and the INSERT statement the sink
 * uses. On page 1 the user picks a method and a name, and NextFromMethod turns them into a
 * descriptor. On page 2 the descriptor is edited in the grid or the text box and must pass
 * TestConnection, which opens it and sets it on the DbLink. Page 3 holds the table rows and the
 * statement, and page 4 is a summary whose Finish stores the statement template and the connection
 * file. page_ decides what Next does, while descriptor_, tested_descriptor_, filling_,
 * showing_text_ and descriptor_edited_ keep the grid, the box and the buttons in step. reject puts
 * back the connection string found at the start.
 */
#include "dialogs/odbc_wizard/odbc_wizard.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QUrl>

#include "core/core_context.h"
#include "core/settings_keys.h"
#include "core/ui_port.h"
#include "db/connection_file.h"
#include "db/connection_string.h"
#include "db/connection_templates.h"
#include "db/db_link.h"
#include "dialogs/odbc_wizard/odbc_grid.h"
#include "platform/dynlib.h"
#include "resources/help_topics.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

// Converts with an explicit length, so a view needs no terminating zero.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Trimmed(const QString& text) {
  return text.trimmed().toStdString();
}

// The three rows of the table page: the table, its fields, and the values the sink fills in.
std::vector<GridRow> TableRows() {
  // GridValueChanged and NextFromConnection read rows 0, 1 and 2 as the table, the fields and the
  // values, so this order has to stay.
  return {
      {"Table Name", "TABLE_NAME", false},
      {"Fields", "ENTER EXISTING TABLE FIELDS", false},
      {"AVAILABLE VANTREL VALUES (string data types)",
       "'BARCODE','CODTYPE','TIMESTAMP','SYSTIME','SCANNERID'", false},
  };
}

}  // namespace

bool RunOdbcWizard(QWidget* parent, OdbcWizardServices& services) {
  // The parent is hidden only if it was visible, and only then shown again.
  const bool hide_parent = parent && parent->isVisible();
  if (hide_parent) parent->hide();
  bool finished = false;
  {
    OdbcWizard wizard(services);
    wizard.show();
    wizard.raise();
    wizard.activateWindow();
    finished = wizard.exec() == QDialog::Accepted;
  }
  if (hide_parent) parent->show();
  return finished;
}

OdbcWizard::OdbcWizard(OdbcWizardServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      services_(services) {
  setObjectName(QStringLiteral("OdbcWizard"));
  setWindowTitle(QStringLiteral("ODBC Connection Wizard ..."));
  setModal(true);
  services_.db.SetDbErrorMode("MsgBox");
  // Kept so that reject can put this string back if a test set another one.
  original_connection_string_ = services_.db.ConnectionString();
  BuildControls();
  FillLists();

  // At the start the method of the predefined targets is chosen and nothing is picked yet.
  previous_->setEnabled(false);
  next_->setEnabled(false);
  new_dsn_->setEnabled(false);
  drivers_->setEnabled(false);
  data_sources_->setEnabled(false);
  target_radio_->setChecked(true);
}

OdbcWizard::~OdbcWizard() = default;

void OdbcWizard::Place(QWidget* widget, int left, int top, int width, int height) {
  // Dialog units: a quarter of the average character width, an eighth of the line height.
  const QFontMetrics metrics(font());
  // The average is taken over the 52 letters. If they are 364 pixels wide, base_x is 7, and a
  // width of 322 units becomes 322 × 7 / 4 + 0.5, which gives 564 pixels.
  const double base_x = metrics.horizontalAdvance(QStringLiteral(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                        52.0;
  const double base_y = metrics.height();
  auto x = [&](int dlu) { return static_cast<int>(dlu * base_x / 4.0 + 0.5); };
  auto y = [&](int dlu) { return static_cast<int>(dlu * base_y / 8.0 + 0.5); };
  widget->setGeometry(x(left), y(top), x(width), y(height));
}

void OdbcWizard::BuildControls() {
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    // With auto-default off, Enter does not press whichever button has the focus.
    b->setAutoDefault(false);
    return b;
  };
  auto radio = [this](int id, const char* text) {
    auto* r = new QRadioButton(QString::fromLatin1(text), this);
    r->setObjectName(QStringLiteral("id%1").arg(id));
    return r;
  };
  auto combo = [this](int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    c->setEditable(false);
    return c;
  };

  group_ = new QGroupBox(QStringLiteral(" Connection Methods: "), this);
  group_->setObjectName(QStringLiteral("id1033"));
  Place(group_, 7, 7, 322, 143);
  target_radio_ = radio(1001, "VANTREL (pre-defined targets)");
  Place(target_radio_, 16, 24, 115, 10);
  targets_ = combo(1009);
  Place(targets_, 135, 22, 194, 13);
  dsn_radio_ = radio(1002, "User defined DSN.");
  Place(dsn_radio_, 16, 48, 75, 10);
  new_dsn_ = button(1003, " New DSN ");
  Place(new_dsn_, 94, 46, 38, 14);
  data_sources_ = combo(1012);
  Place(data_sources_, 135, 46, 194, 13);
  driver_radio_ = radio(1004, "Build Connection String (DSN-less).");
  Place(driver_radio_, 16, 72, 127, 10);
  drivers_ = combo(1011);
  Place(drivers_, 147, 70, 182, 13);

  // The grid, the Test button, the descriptor box and the summary share the space of page 1's
  // controls and are shown or hidden page by page.
  grid_ = new OdbcGrid(this);
  Place(grid_, 7, 18, 321, 80);
  grid_->hide();
  test_ = button(1014, "Test Connection");
  Place(test_, 271, 101, 57, 14);
  test_->hide();
  descriptor_label_ = new QLabel(QStringLiteral("Connection descriptor:"), this);
  descriptor_label_->setObjectName(QStringLiteral("id-1"));
  Place(descriptor_label_, 13, 110, 74, 9);
  descriptor_box_ = new QPlainTextEdit(this);
  descriptor_box_->setObjectName(QStringLiteral("id1010"));
  Place(descriptor_box_, 7, 122, 321, 27);
  descriptor_box_->setEnabled(false);
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName(QStringLiteral("id1016"));
  summary_->setReadOnly(true);
  Place(summary_, 7, 13, 321, 137);
  summary_->hide();

  help_ = button(1005, "Help");
  Place(help_, 7, 159, 51, 14);
  previous_ = button(1006, "<< Previous");
  Place(previous_, 113, 159, 51, 14);
  finish_ = button(1015, "Finish");
  Place(finish_, 142, 159, 51, 14);
  finish_->hide();
  next_ = button(1007, "Next >>");
  Place(next_, 170, 159, 51, 14);
  cancel_ = button(1008, "Cancel");
  Place(cancel_, 277, 159, 51, 14);
  // The dialog is sized in the same units as its controls and then fixed at that size.
  Place(this, 0, 0, 335, 180);
  setFixedSize(size());

  const QString target_tip =
      QStringLiteral("This method uses pre-defined connection strings. (dafault method)");
  const QString dsn_tip = QStringLiteral(
      "This method uses a DSN connection that has already been configured using the ODBC Data "
      "Source Administrator (or in odbc.ini)");
  const QString driver_tip =
      QStringLiteral("This method connects to the data source with a DSN-Less connection.");
  target_radio_->setToolTip(target_tip);
  targets_->setToolTip(target_tip);
  dsn_radio_->setToolTip(dsn_tip);
  data_sources_->setToolTip(dsn_tip);
  new_dsn_->setToolTip(QStringLiteral("Create /Edit DSN connections."));
  driver_radio_->setToolTip(driver_tip);
  drivers_->setToolTip(driver_tip);

  connect(target_radio_, &QRadioButton::clicked, this, [this] { ChooseMethod(Method::kTarget); });
  connect(dsn_radio_, &QRadioButton::clicked, this, [this] { ChooseMethod(Method::kDataSource); });
  connect(driver_radio_, &QRadioButton::clicked, this, [this] { ChooseMethod(Method::kDriver); });
  // A selection reaches ListSelectionChanged only when filling_ is not set, so refilling a list
  // neither enables Next nor changes chosen_name_.
  for (QComboBox* box : {targets_, data_sources_, drivers_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int) {
      if (!filling_) ListSelectionChanged(box);
    });
  }
  connect(new_dsn_, &QPushButton::clicked, this, [this] { NewDataSource(); });
  connect(help_, &QPushButton::clicked, this, [this] { ShowHelp(); });
  connect(previous_, &QPushButton::clicked, this, [this] { PreviousToMethod(); });
  // page_ picks the step: 1 goes to NextFromMethod, 2 to NextFromConnection, 3 to NextFromTable.
  // On page 4 Next is hidden.
  connect(next_, &QPushButton::clicked, this, [this] {
    if (page_ == 1) {
      NextFromMethod();
    } else if (page_ == 2) {
      NextFromConnection();
    } else if (page_ == 3) {
      NextFromTable();
    }
  });
  connect(test_, &QPushButton::clicked, this, [this] { TestConnection(); });
  connect(finish_, &QPushButton::clicked, this, [this] { Finish(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // A descriptor typed by hand is taken over when the box loses the focus (to the grid, say),
  // so that the grid shows its pairs before the next edit.
  descriptor_box_->installEventFilter(this);
  // showing_text_ marks text the wizard sets itself, so only the user's typing on page 2 counts as
  // an edit.
  connect(descriptor_box_, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_text_ && page_ == 2) descriptor_edited_ = true;
  });

  grid_->on_value_changed = [this](int row, const std::string& value) {
    GridValueChanged(row, value);
  };
  grid_->on_refused = [this](const std::string& why) { Refuse(why); };
  // The pick_file service is used when set, otherwise a Qt open-file dialog. A cancel gives "",
  // which the grid ignores.
  grid_->pick_file = [this]() -> std::string {
    if (services_.pick_file) return services_.pick_file(grid_);
    return QFileDialog::getOpenFileName(grid_, QStringLiteral("Select Database File"), QString(),
                                        QStringLiteral("All Database Files  (*)"))
        .toStdString();
  };
}

void OdbcWizard::FillLists() {
  // The flag covers the sorting and setCurrentIndex(-1) too, so each list ends with nothing chosen
  // and no handler runs.
  filling_ = true;
  services_.db.PrepareEnvironment();
  FillDataSources();
  for (const std::string& name : TargetNames()) targets_->addItem(Q(name));
  targets_->model()->sort(0);
  targets_->setCurrentIndex(-1);
  for (const std::string& name : services_.db.ListDrivers()) drivers_->addItem(Q(name));
  drivers_->model()->sort(0);
  drivers_->setCurrentIndex(-1);
  filling_ = false;
}

void OdbcWizard::FillDataSources() {
  // The flag is saved and restored because FillLists calls this with it set and NewDataSource
  // calls it without.
  const bool was_filling = filling_;
  filling_ = true;
  data_sources_->clear();
  for (const std::string& name : services_.db.ListDataSources()) data_sources_->addItem(Q(name));
  data_sources_->model()->sort(0);
  data_sources_->setCurrentIndex(-1);
  filling_ = was_filling;
}

void OdbcWizard::ChooseMethod(Method method) {
  method_ = method;
  new_dsn_->setEnabled(method == Method::kDataSource);
  targets_->setEnabled(method == Method::kTarget);
  data_sources_->setEnabled(method == Method::kDataSource);
  drivers_->setEnabled(method == Method::kDriver);
  QComboBox* box = method == Method::kTarget       ? targets_
                   : method == Method::kDataSource ? data_sources_
                                                   : drivers_;
  // Next is enabled only when the method's list shows at least two characters after trimming. At
  // the start every list is at -1, so Next stays off until something is chosen.
  next_->setEnabled(box->currentText().trimmed().size() >= 2);
}

void OdbcWizard::ListSelectionChanged(QComboBox* box) {
  const std::string name = Trimmed(box->currentText());
  // chosen_name_ keeps the last non-empty choice; an empty text leaves it unchanged but turns Next
  // off.
  if (!name.empty()) chosen_name_ = name;
  next_->setEnabled(!name.empty());
}

void OdbcWizard::NewDataSource() {
  // findExecutable searches the PATH and gives an empty string when the program is not found.
  const QString admin = QStandardPaths::findExecutable(Q(services_.data_source_admin));
  if (!admin.isEmpty()) {
    // The administrator runs as its own program; the wizard waits for it, keeping its window
    // drawn but closed to input, and then reads the data sources again.
    setEnabled(false);
    QProcess process;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop also ends when the program fails to start; other process errors leave it waiting
    // for finished.
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) loop.quit();
    });
    process.start(admin, {});
    // A process that did not start is already NotRunning, and then the wait is skipped; otherwise
    // the loop would never end.
    if (process.state() != QProcess::NotRunning) loop.exec();
    setEnabled(true);
  } else {
    Box("No ODBC data-source administrator is installed.\n\n"
        "A data source is a section in ~/.odbc.ini (yours) or /etc/odbc.ini (every user's), "
        "for example:\n\n"
        "[Scans]\nDriver=SQLite3\nDatabase=/home/me/scans.db\n\n"
        "It can also be added with the command\n"
        "    odbcinst -i -s -f scans.ini\n"
        "(-l instead of -s for a system data source); odbcinst -q -d lists the installed "
        "drivers. The data-source administrator comes with the package unixodbc-gui (or "
        "odbc-manager-qt) where the distribution has it.\n\n"
        "The list is read again when this box closes.",
        Msg(4444, "VANTREL"), kMbOk | kMbIconInformation);
  }
  // The list is refilled and cleared in both branches, so Next stays off until a data source is
  // picked again.
  FillDataSources();
  next_->setEnabled(false);
}

void OdbcWizard::ShowHelp() {
  // Pages 3 and 4 both get the table topic.
  const std::string_view topic = page_ == 1   ? help::kOdbcWizardMethod
                                 : page_ == 2 ? help::kOdbcWizardConnection
                                              : help::kOdbcWizardTable;
  // The open_help service takes precedence; without it the manual file under the program directory
  // is opened through the desktop.
  if (services_.open_help) {
    services_.open_help(topic);
    return;
  }
  const std::string path =
      ProgramDirectory() + std::string(help::kManualFolder) + std::string(topic);
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

void OdbcWizard::SetPageOneVisible(bool visible) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           target_radio_, dsn_radio_, new_dsn_, driver_radio_, targets_, data_sources_, drivers_}) {
    w->setVisible(visible);
  }
}

void OdbcWizard::NextFromMethod() {
  // The name is read from the current method's list as it stands now, not from chosen_name_.
  QComboBox* box = method_ == Method::kTarget       ? targets_
                   : method_ == Method::kDataSource ? data_sources_
                                                    : drivers_;
  const std::string name = Trimmed(box->currentText());
  std::string text;
  switch (method_) {
    case Method::kDataSource:
      text = "DSN=" + name + ";";
      break;
    case Method::kDriver:
      // The driver name goes in braces so that a name with ";" stays one pair, e.g.
      // "Driver={SQLite3};".
      text = "Driver={" + name + "};";
      break;
    case Method::kTarget:
      text = BuildTargetConnectionString(name);
      break;
  }
  text = CompleteDescriptor(text);
  DescriptorRows rows = SplitDescriptor(text);
  // A refused descriptor leaves page 1 exactly as it was.
  if (!rows.refusal.empty()) {
    Refuse(rows.refusal);
    return;
  }
  SetPageOneVisible(false);
  descriptor_box_->setEnabled(true);
  grid_->show();
  test_->show();
  descriptor_ = text;
  // Cleared so that a new string must pass the test even if it equals one tested earlier; Next
  // stays off until then.
  tested_descriptor_.clear();
  ShowDescriptor();
  grid_->SetRows(std::move(rows.rows));
  test_->setEnabled(true);
  next_->setEnabled(false);
  previous_->setEnabled(true);
  page_ = 2;
}

void OdbcWizard::PreviousToMethod() {
  // Previous works only from page 2; it is disabled on page 3.
  if (page_ != 2) return;
  descriptor_box_->setEnabled(false);
  grid_->hide();
  test_->hide();
  SetPageOneVisible(true);
  // Next is on because the earlier choice on page 1 still stands.
  next_->setEnabled(true);
  previous_->setEnabled(false);
  page_ = 1;
}

void OdbcWizard::ShowDescriptor() {
  showing_text_ = true;
  // The box shows MaskPasswords' form of descriptor_, while descriptor_ keeps the full text.
  // TakeEditedDescriptor restores masked values from it.
  descriptor_box_->setPlainText(Q(MaskPasswords(descriptor_)));
  showing_text_ = false;
  // Setting the text is not a user edit, so the flag is cleared afterwards.
  descriptor_edited_ = false;
}

void OdbcWizard::ShowStatement() {
  showing_text_ = true;
  descriptor_box_->setPlainText(Q(statement_text_));
  showing_text_ = false;
}

bool OdbcWizard::TakeEditedDescriptor() {
  // With no typing since the last display there is nothing to take, and the call succeeds.
  if (!descriptor_edited_) return true;
  const std::string edited =
      RestoreMaskedPasswords(descriptor_box_->toPlainText().toStdString(), descriptor_);
  DescriptorRows rows = SplitDescriptor(edited);
  if (!rows.refusal.empty()) {
    // A refused edit is dropped: the box goes back to the last accepted descriptor.
    ShowDescriptor();
    Refuse(rows.refusal);
    return false;
  }
  descriptor_ = edited;
  descriptor_edited_ = false;
  grid_->SetRows(std::move(rows.rows));
  // An edit that gives back the tested string leaves the Test and Next buttons as they were.
  if (descriptor_ != tested_descriptor_) {
    test_->setEnabled(true);
    next_->setEnabled(false);
  }
  return true;
}

bool OdbcWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == descriptor_box_ && event->type() == QEvent::FocusOut && page_ == 2) {
    // The result is not used here; the event is still passed on either way.
    TakeEditedDescriptor();
  }
  return QDialog::eventFilter(watched, event);
}

void OdbcWizard::GridValueChanged(int row, const std::string& value) {
  if (page_ == 2) {
    // Each change is spliced into descriptor_ at the same index. The grid's rows came from
    // SplitDescriptor of this text, so row and pair numbers match.
    std::optional<std::string> text =
        ReplacePairValue(descriptor_, static_cast<size_t>(row), value);
    if (!text) return;
    descriptor_ = *text;
    ShowDescriptor();
    // A string that differs from the tested one has to pass the test again before it is used.
    if (descriptor_ != tested_descriptor_) {
      test_->setEnabled(true);
      next_->setEnabled(false);
    }
  } else if (page_ == 3) {
    const auto& rows = grid_->rows();
    // The statement is rebuilt from the three rows on every change, which replaces any hand edit
    // in the box.
    statement_text_ = BuildInsertStatement(rows[0].value, rows[1].value, rows[2].value);
    ShowStatement();
  }
}

void OdbcWizard::TestConnection() {
  if (!TakeEditedDescriptor()) return;
  std::string text = descriptor_;
  // The string that is tested, and later stored, always ends in ";".
  if (text.empty() || text.back() != ';') text += ';';
  if (text.size() > DbLink::kMaxTextLength) {
    Refuse("The connection string is longer than " + std::to_string(DbLink::kMaxTextLength) +
           " characters.");
    return;
  }
  DbLink& db = services_.db;
  if (db.HasConnectionHandle()) {
    // An open connection is closed with error boxes off, so closing it shows nothing; boxes are
    // turned back on for the open.
    db.SetDbErrorMode("NONE");
    db.CloseConnection();
  }
  db.SetDbErrorMode("MsgBox");
  const DbResult status = db.OpenConnection(text);
  if (status != kDbSuccess && status != kDbSuccessWithInfo) {
    // On failure descriptor_ and tested_descriptor_ stay unchanged, so Next remains off.
    db.ReportDriverDiagnostic();
    return;
  }
  descriptor_ = text;
  tested_descriptor_ = text;
  ShowDescriptor();
  Box("OK, Connection Successful!\r\nClick On Next Button to define table where barcodes will be "
      "stored.",
      Msg(4444, "VANTREL"), kMbOk | kMbIconInformation);
  // Only a string that opened is set on the DbLink; reject undoes this if the wizard does not
  // finish.
  db.SetConnectionString(text);
  next_->setEnabled(true);
  test_->setEnabled(false);
}

void OdbcWizard::NextFromConnection() {
  // Only the tested string goes on.
  if (!TakeEditedDescriptor() || descriptor_ != tested_descriptor_) return;
  grid_->SetRows(TableRows());
  const auto& rows = grid_->rows();
  statement_text_ = BuildInsertStatement(rows[0].value, rows[1].value, rows[2].value);
  ShowStatement();
  test_->setEnabled(false);
  previous_->setEnabled(false);
  next_->setEnabled(true);
  page_ = 3;
}

void OdbcWizard::NextFromTable() {
  // The statement comes from the box as typed, so a hand edit there is kept; the table name comes
  // from grid row 0.
  const std::string statement = descriptor_box_->toPlainText().toStdString();
  const std::string table = Trimmed(Q(grid_->rows()[0].value));
  if (statement.find_first_of("\r\n") != std::string::npos) {
    Refuse("The statement must stay on one line: ODBCCON.TXT keeps it as one line.");
    return;
  }
  if (statement.size() > DbLink::kMaxTextLength) {
    Refuse("The statement is longer than " + std::to_string(DbLink::kMaxTextLength) +
           " characters.");
    return;
  }
  if (table.empty()) {
    Refuse("Enter the name of the table the barcodes go to.");
    return;
  }
  statement_text_ = statement;
  const int answer = Box("Verify that > " + table + " < table exists?", "VANTREL ODBC INTERFACE",
                         kMbYesNoCancel | kMbIconInformation);
  // No goes to the summary without a check, Yes checks the table, and Cancel stays on page 3.
  if (answer == kIdNo) {
    ShowSummary(table);
    return;
  }
  if (answer != kIdYes) return;

  DbLink& db = services_.db;
  // This opens the DbLink's current string, which TestConnection set to the tested one.
  const DbResult connected = db.OpenConnection(db.ConnectionString());
  if (connected != kDbSuccess && connected != kDbSuccessWithInfo) {
    // Without a connection there is nothing to check the table on.
    db.ReportDriverDiagnostic();
    return;
  }
  // The check asks for the table's columns only: reading its rows could take long on a big
  // table, and some drivers fetch the whole result at once.
  const DbResult status = db.ExecuteStatement("select * from " + table + " where 1=0");
  if (status == kDbSuccess || status == kDbSuccessWithInfo) {
    if (status == kDbSuccessWithInfo) db.ReportDriverDiagnostic();
    table_verified_ = true;
    ShowSummary(table);
    return;
  }
  // After a failure the answer is not used, and the wizard stays on page 3.
  Box("select * from " + table +
          " - FAILED! \nPlease, verify that correct table name is entered. [" + table + "]",
      "Following SQL statement failed.", kMbYesNoCancel | kMbIconError);
  db.ReportDriverDiagnostic();
}

void OdbcWizard::ShowSummary(const std::string& table) {
  // Everything but Finish and the summary is hidden, Cancel included, so page 4 can only finish.
  for (QWidget* w :
       std::initializer_list<QWidget*>{grid_, test_, descriptor_box_, next_, help_, previous_,
                                       cancel_, group_, descriptor_label_}) {
    w->hide();
  }
  finish_->show();
  summary_->show();
  // The password is not shown; ODBCCON.TXT gets the real one.
  summary_->setPlainText(Q("ODBC connection verified. Status OK.\n\nUsing Connection string:\n" +
                           MaskPasswords(services_.db.ConnectionString()) + "\n\nTable Name " +
                           table + (table_verified_ ? " verified. Status OK." : " not verified.") +
                           "\n\nClick On Finish to activate connection."));
  page_ = 4;
}

void OdbcWizard::Finish() {
  DbLink& db = services_.db;
  CoreContext& context = services_.context;
  // The template is stored first. If it is refused, nothing is written and the summary stays.
  if (!db.SetStatementTemplate(statement_text_)) {
    Refuse("The statement is longer than " + std::to_string(DbLink::kMaxTextLength) +
           " characters.");
    return;
  }
  // The file holds the password in plain text: an existing file that others could read is
  // made private before it is replaced (the replacement keeps its mode).
  const std::string path = ConnectionFilePath();
  struct stat info;
  // Only the permission bits are compared; a file that does not exist is left for
  // SaveConnectionFile to create.
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) != 0600) {
    ::chmod(path.c_str(), 0600);
  }
  if (!SaveConnectionFile(context, db.ConnectionString(), statement_text_)) {
    // Not written (the reason is on the status list, or the program is ending).
    reject();
    return;
  }
  // The verified mark is written only after the file has been saved.
  context.settings.WriteString(keys::kOdbcVerified, keys::kOdbcVerifiedValue);
  accept();
}

void OdbcWizard::reject() {
  DbLink& db = services_.db;
  // Cancel, Escape and a failed save all end here. When no test changed the string there is
  // nothing to undo.
  if (db.ConnectionString() != original_connection_string_) {
    // The tested string was never saved with its statement: the sink would run the old
    // statement on another database. Back to the string (and statement) it had.
    db.SetConnectionString(original_connection_string_);
    db.SetDbErrorMode("NONE");
    db.CloseConnection();
    db.SetDbErrorMode("MsgBox");
  }
  QDialog::reject();
}

void OdbcWizard::Refuse(const std::string& why) {
  // Every refusal is a warning box with OK only; the wizard stays on its current page.
  Box(why, Msg(4444, "VANTREL"), kMbOk | kMbIconWarning);
}

int OdbcWizard::Box(const std::string& text, const std::string& caption, unsigned style) {
  // The wizard stays on top of other windows; so do its boxes, or they could open behind it.
  return services_.context.Ui().MessageBox(text, caption, style | kMbSetForeground);
}

}  // namespace vnt
