#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "dialogs/odbc_wizard/connection_descriptor.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vnt {

class CoreContext;
class DbLink;
class OdbcGrid;

// What the connection wizard works on. The wizard's message boxes go through the context's
// UI port; the connection, its lists and ODBCCON.TXT through the database link.
struct OdbcWizardServices {
  CoreContext& context;
  DbLink& db;
  // Opens a help topic (a file name inside the manual folder); empty: the wizard opens
  // ProgramDirectory() + "manual/" + topic with the desktop's browser.
  std::function<void(std::string_view topic)> open_help;
  // Asks for a database file for a file row ("" when cancelled); empty: a file dialog.
  std::function<std::string(QWidget* owner)> pick_file;
  // The data-source administrator that " New DSN " starts when it is on the PATH.
  std::string data_source_admin = "ODBCManageDataSourcesQ4";
};

// Runs the wizard modally. `parent` (the Host Driver Settings dialog) is hidden while the
// wizard is open and shown again afterwards; it may be null. True when the user finished
// the wizard and ODBCCON.TXT was written.
bool RunOdbcWizard(QWidget* parent, OdbcWizardServices& services);

// The wizard's window: four pages in one dialog (method, connection grid, table grid,
// summary). Every control carries the object name "id<N>" of its control id.
class OdbcWizard : public QDialog {
 public:
  enum class Method { kTarget = 1, kDataSource = 2, kDriver = 3 };

  explicit OdbcWizard(OdbcWizardServices& services, QWidget* parent = nullptr);
  ~OdbcWizard() override;

  int page() const { return page_; }
  Method method() const { return method_; }
  // The connection descriptor with its real password (the window shows it masked).
  const std::string& descriptor() const { return descriptor_; }
  const std::string& statement_text() const { return statement_text_; }
  bool table_verified() const { return table_verified_; }
  OdbcGrid* grid() const { return grid_; }

  // Cancel, Escape: the database sink goes on with the connection string it had when the
  // wizard opened (a connection tested meanwhile is closed), and nothing is written.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Place(QWidget* widget, int left, int top, int width, int height);
  void FillLists();
  void FillDataSources();
  void ChooseMethod(Method method);
  void ListSelectionChanged(QComboBox* box);
  void NewDataSource();
  void ShowHelp();

  void NextFromMethod();
  void NextFromConnection();
  void NextFromTable();
  void PreviousToMethod();
  void TestConnection();
  void Finish();
  void ShowSummary(const std::string& table);

  void SetPageOneVisible(bool visible);
  // The descriptor text as the window shows it: passwords masked.
  void ShowDescriptor();
  void ShowStatement();
  // Takes a descriptor the user typed into the descriptor box; false (with a message and the
  // box restored) when it cannot be shown in the grid.
  bool TakeEditedDescriptor();
  void GridValueChanged(int row, const std::string& value);
  void Refuse(const std::string& why);
  int Box(const std::string& text, const std::string& caption, unsigned style);

  OdbcWizardServices& services_;
  int page_ = 1;
  Method method_ = Method::kTarget;
  std::string chosen_name_;
  std::string original_connection_string_;
  std::string descriptor_;
  std::string tested_descriptor_;
  std::string statement_text_;
  bool table_verified_ = false;
  bool filling_ = false;
  bool showing_text_ = false;
  bool descriptor_edited_ = false;

  QGroupBox* group_ = nullptr;
  QRadioButton* target_radio_ = nullptr;
  QRadioButton* dsn_radio_ = nullptr;
  QRadioButton* driver_radio_ = nullptr;
  QComboBox* targets_ = nullptr;
  QComboBox* data_sources_ = nullptr;
  QComboBox* drivers_ = nullptr;
  QPushButton* new_dsn_ = nullptr;
  OdbcGrid* grid_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* descriptor_label_ = nullptr;
  QPlainTextEdit* descriptor_box_ = nullptr;
  QPlainTextEdit* summary_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* finish_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vnt
