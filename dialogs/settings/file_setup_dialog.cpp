/*
 * Builds the File setup dialog in dialog units, fills it from the settings store, and on OK writes
 * it back to the store and the log sink. Build places the controls and wires their signals; Load
 * fills them and brings the sink's halt_timer in line with the store. The event filter and the
 * textEdited handlers keep target_ on whichever name box the user last focused, clicked or typed
 * in, and AppendVariable adds the chosen variable there. Set Defaults only changes the boxes;
 * nothing reaches the store before OK.
 */
#include "dialogs/settings/file_setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "delivery/log_sink.h"
#include "dialogs/settings/dialog_units.h"
#include "dialogs/settings/help_topic.h"
#include "resources/help_topics.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

// The items offered in the variables combo box, in this order.
constexpr const char* kVariables[] = {"$YEAR",    "$YEARDAY", "$MONTH", "$DAY",
                                      "$DAYNAME", "$HOUR",    "$AM_PM", "$MINUTE",
                                      "$SECOND",  "$WEEKDAY", "$WEEK"};

QString FromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// HALTTIMER keeps the timer running (box checked) unless its first character after blanks,
// tabs and line breaks is "0".
bool HaltTimerChecked(const std::string& value) {
  // An empty or all-blank value gives npos and counts as checked; "  0" and "01" count as
  // unchecked, and "1" counts as checked.
  const size_t first = value.find_first_not_of(" \t\r\n");
  return first == std::string::npos || value[first] != '0';
}

}  // namespace

FileSetupDialog::FileSetupDialog(const SettingsStore& settings, LogSink& log_sink, QWidget* parent)
    : QDialog(parent), settings_(settings), log_sink_(log_sink) {
  // The desktop picker is the default; SetFolderPicker can replace it.
  pick_folder_ = [](QWidget* owner, const QString& title) {
    return QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
  };
  // Build must come first, because Load writes into the widgets it creates.
  Build();
  Load();
}

void FileSetupDialog::Build() {
  setObjectName(QStringLiteral("fileSetupDialog"));
  setWindowTitle(QStringLiteral("File setup..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  const DialogUnits du(font());
  // With a font averaging 6 px per character, x_ = 6 / 4 × 1.12 = 1.68, so 387 units make
  // lround(650.16) = 650 px across; a 16 px font height gives y_ = 2, so 146 units make 292 px.
  setFixedSize(du.Rect(0, 0, 387, 146).size());

  auto* group = new QGroupBox(QStringLiteral(" Generic File Name: "), this);
  // An id of -1 leaves the object name unset.
  du.Place(group, -1, 7, 6, 373, 67);
  auto* dir_label = new QLabel(QStringLiteral("Directory name:"), this);
  du.Place(dir_label, -1, 11, 19, 52, 8);
  dir_ = new QLineEdit(this);
  du.Place(dir_, 1000, 66, 17, 296, 13);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  du.Place(browse, 1002, 364, 18, 14, 11);
  auto* file_label = new QLabel(QStringLiteral("File name:"), this);
  du.Place(file_label, -1, 29, 37, 34, 8);
  file_ = new QLineEdit(this);
  du.Place(file_, 1001, 66, 35, 296, 13);
  auto* variables_label =
      new QLabel(QStringLiteral("Generic File/Directory name variables:"), this);
  du.Place(variables_label, -1, 132, 55, 122, 8);
  variables_ = new QComboBox(this);
  du.Place(variables_, 1003, 257, 53, 105, 13);
  halt_timer_ = new QCheckBox(QStringLiteral("Pause timer while reading barcodes."), this);
  du.Place(halt_timer_, 1005, 66, 82, 131, 10);
  auto* fields_label = new QLabel(QStringLiteral("Data Fields:"), this);
  du.Place(fields_label, -1, 24, 99, 39, 8);
  fields_ = new QLineEdit(this);
  du.Place(fields_, 1004, 66, 97, 296, 13);
  auto* defaults = new QPushButton(QStringLiteral("Set Defaults"), this);
  du.Place(defaults, 2001, 92, 121, 50, 14);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  du.Place(ok, 1, 148, 121, 50, 14);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  du.Place(cancel, 2, 204, 121, 50, 14);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  du.Place(help, 2000, 260, 121, 50, 14);
  for (QLabel* label : {dir_label, file_label, fields_label}) {
    // Right alignment lets each label end against its box.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }

  for (const char* variable : kVariables) variables_->addItem(QLatin1String(variable));
  // The combo box starts with no item shown, so a choice always comes from the user.
  variables_->setCurrentIndex(-1);
  // The filters move the insertion target when a name box gains focus or is clicked.
  dir_->installEventFilter(this);
  file_->installEventFilter(this);
  // Typing in a box also makes it the target.
  connect(dir_, &QLineEdit::textEdited, this, [this] { target_ = dir_; });
  connect(file_, &QLineEdit::textEdited, this, [this] { target_ = file_; });
  // activated fires only on a user choice; choosing the same item again appends the variable
  // again.
  connect(variables_, &QComboBox::activated, this, [this](int index) { AppendVariable(index); });
  connect(browse, &QPushButton::clicked, this, [this] { PickFolder(); });
  connect(defaults, &QPushButton::clicked, this, [this] { SetDefaults(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { OpenHelpTopic(help::kFileSetup); });
}

void FileSetupDialog::Load() {
  dir_->setText(FromStd(settings_.Read(keys::kLogDir)));
  file_->setText(FromStd(settings_.Read(keys::kLogFile)));
  fields_->setText(FromStd(settings_.Read(keys::kLogFields)));
  // The folder box is the target until the user touches either box.
  target_ = dir_;
  // The download consults the sink's HALTTIMER; it follows the file from each opening on.
  const std::string halt_timer = settings_.Read(keys::kHaltTimer);
  // The sink's current settings are copied, only halt_timer is changed, and the copy is handed
  // back only when the value differs, so an unchanged value leaves the sink alone.
  LogSettings current = *log_sink_.Settings();
  if (current.halt_timer != halt_timer) {
    current.halt_timer = halt_timer;
    log_sink_.SetSettings(std::move(current));
  }
  halt_timer_->setChecked(HaltTimerChecked(halt_timer));
}

bool FileSetupDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
    if (watched == dir_) target_ = dir_;
    if (watched == file_) target_ = file_;
  }
  // The event is passed on, not consumed, so the boxes still receive focus and clicks.
  return QDialog::eventFilter(watched, event);
}

void FileSetupDialog::AppendVariable(int index) {
  // An index of -1 or a missing target adds nothing.
  if (index < 0 || !target_) return;
  const QString variable = variables_->itemText(index).trimmed();
  // An item shorter than two characters after trimming is skipped.
  if (variable.size() < 2) return;
  // Always at the end of the box, whatever the caret position.
  target_->setText(target_->text() + variable);
}

void FileSetupDialog::PickFolder() {
  const QString folder =
      pick_folder_(this, QString::fromStdString(Msg(4504, "Select Default Folder")));
  // An empty answer means the picker was cancelled, and the current folder stays.
  if (!folder.isEmpty()) dir_->setText(folder);
}

// Only the three boxes change; the checkbox, the store and the sink wait for OK.
void FileSetupDialog::SetDefaults() {
  dir_->setText(FromStd(keys::kLogDir.fallback));
  file_->setText(FromStd(keys::kLogFile.fallback));
  fields_->setText(FromStd(keys::kLogFields.fallback));
}

void FileSetupDialog::accept() {
  const std::string dir = dir_->text().toStdString();
  const std::string file = file_->text().toStdString();
  const std::string fields = fields_->text().toStdString();
  settings_.WriteString(keys::kLogDir.name, dir);
  settings_.WriteString(keys::kLogFile.name, file);
  settings_.WriteString(keys::kLogFields.name, fields);
  // A checked box is stored as "1", which HaltTimerChecked reads back as checked when the dialog
  // next opens.
  settings_.WriteString(keys::kHaltTimer.name, halt_timer_->isChecked() ? "1" : "0");
  // Only the three texts go to the sink here; its halt_timer is brought in line with the store by
  // Load the next time the dialog opens.
  LogSettings current = *log_sink_.Settings();
  current.dir = dir;
  current.file = file;
  current.fields = fields;
  log_sink_.SetSettings(std::move(current));
  QDialog::accept();
}

}  // namespace vnt
