/*
 * Builds the Host Driver Settings window in font-scaled dialog units, fills it from the shared
 * context, and writes each sink switch and start option to memory and the settings store at the
 * click. The constructor raises the context's settings-open flag and the destructor clears it, so
 * IsOpen reports whether such an object is alive. The file and keystroke setup dialogs are created
 * on the stack and run through RunSetup, which lets a test hook see them first. The ODBC wizard
 * and the event editors go through optional service hooks. Only the library choice waits for
 * accept().
 */
#include "dialogs/settings/host_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QWhatsThis>

#include "core/core_context.h"
#include "core/settings_keys.h"
#include "dialogs/settings/dialog_units.h"
#include "dialogs/settings/file_setup_dialog.h"
#include "dialogs/settings/help_topic.h"
#include "resources/help_topics.h"
#include "resources/message_catalogue.h"
#include "scanner/scl_binding.h"

namespace vnt {
namespace {

// A null catalogue entry becomes an empty string, which leaves the control with no What's This
// text.
QString CatalogueHelp(int id) {
  const char* text = CatalogueText(id);
  return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

HostSettingsDialog::HostSettingsDialog(HostSettingsServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  // Stored as exactly 1 because IsOpen compares with 1; the destructor stores 0, so the flag
  // follows the object's lifetime, including while it is hidden for the ODBC wizard or a setup
  // dialog.
  services_.context.worker.settings_dialog_open.store(1);
  Build();
  Load();
}

HostSettingsDialog::~HostSettingsDialog() {
  services_.context.worker.settings_dialog_open.store(0);
}

bool HostSettingsDialog::IsOpen(const CoreContext& context) {
  return context.worker.settings_dialog_open.load() == 1;
}

void HostSettingsDialog::Build() {
  setObjectName(QStringLiteral("hostSettingsDialog"));
  setWindowTitle(QStringLiteral("Host Driver Settings"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  // In each Place call the first number is the control id, which the help loop and SwitchSink also
  // use (610 to 612 for the switches, 630 to 632 for their buttons). The other four are a position
  // and size in dialog units.
  const DialogUnits du(font());
  setFixedSize(du.Rect(0, 0, 228, 213).size());

  auto* mode = new QGroupBox(QStringLiteral(" Mode Settings "), this);
  du.Place(mode, -1, 6, 3, 217, 81);
  odbc_ = new QCheckBox(QStringLiteral("Send barcodes to ODBC database"), this);
  du.Place(odbc_, 610, 16, 16, 125, 10);
  odbc_button_ = new QPushButton(QStringLiteral("Configure ODBC ..."), this);
  du.Place(odbc_button_, 630, 142, 13, 73, 16);
  file_ = new QCheckBox(QStringLiteral("Send barcodes to log file"), this);
  du.Place(file_, 611, 16, 39, 94, 10);
  file_button_ = new QPushButton(QStringLiteral("Setup generic file naming ..."), this);
  du.Place(file_button_, 632, 118, 36, 97, 16);
  keys_ = new QCheckBox(QStringLiteral("Send barcodes as keystrokes"), this);
  du.Place(keys_, 612, 16, 62, 109, 10);
  keys_button_ = new QPushButton(QStringLiteral("Keystroke Setttings  ..."), this);
  du.Place(keys_button_, 631, 134, 59, 81, 16);
  auto* pre_read = new QPushButton(QStringLiteral("Pre read action..."), this);
  du.Place(pre_read, 633, 31, 89, 81, 16);
  auto* post_read = new QPushButton(QStringLiteral("Post read action..."), this);
  du.Place(post_read, 634, 116, 89, 81, 16);
  auto* start = new QGroupBox(this);
  du.Place(start, -1, 6, 107, 217, 49);
  run_ = new QCheckBox(QStringLiteral("Run Host Driver With Windows "), this);
  du.Place(run_, 605, 16, 118, 117, 10);
  minimize_ = new QCheckBox(QStringLiteral("Run Minimized (system tray icon only)"), this);
  du.Place(minimize_, 606, 16, 134, 133, 10);
  auto* icon = new QLabel(this);
  du.Place(icon, -1, 150, 128, 20, 20);
  // The pixmap is sized to the smaller side of a 20 by 20 unit box, so it stays square; if the
  // font makes that box 30 by 32 pixels, the icon is drawn at 30.
  const QRect icon_rect = du.Rect(0, 0, 20, 20);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_DesktopIcon)
                      .pixmap(std::min(icon_rect.width(), icon_rect.height())));
  auto* library_label = new QLabel(QStringLiteral("Communications library:"), this);
  du.Place(library_label, -1, 16, 166, 78, 8);
  library_ = new QComboBox(this);
  du.Place(library_, 1000, 95, 164, 122, 13);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  du.Place(ok, 1, 48, 188, 41, 15);
  ok->setDefault(true);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  du.Place(help, 226, 94, 188, 41, 15);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  du.Place(cancel, 2, 138, 188, 41, 15);

  // Context help ("?" on the caption and a click on a control, or F1 on the control with the
  // focus): the catalogue's text for the control's id; the other controls have none.
  for (auto [widget, id] : {std::pair<QWidget*, int>{odbc_, 610},
                            {file_, 611},
                            {keys_, 612},
                            {odbc_button_, 630},
                            {keys_button_, 631},
                            {file_button_, 632}}) {
    widget->setWhatsThis(CatalogueHelp(id));
  }
  auto* context_help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // F1 shows the focused widget's What's This text at the mouse cursor rather than next to the
  // control; if no widget has the focus, the text is empty.
  connect(context_help, &QShortcut::activated, this, [this] {
    const QWidget* control = focusWidget();
    QWhatsThis::showText(QCursor::pos(), control ? control->whatsThis() : QString(), this);
  });

  // clicked is emitted only by user interaction, not by setChecked, so Load filling the boxes
  // writes nothing back to memory or the store.
  connect(odbc_, &QCheckBox::clicked, this, [this](bool on) { SwitchSink(610, on); });
  connect(file_, &QCheckBox::clicked, this, [this](bool on) { SwitchSink(611, on); });
  connect(keys_, &QCheckBox::clicked, this, [this](bool on) { SwitchSink(612, on); });
  connect(run_, &QCheckBox::clicked, this,
          [this](bool on) { services_.context.settings.WriteRunSetting(on); });
  connect(minimize_, &QCheckBox::clicked, this, [this](bool on) {
    // Stored as the text 1 or 0, which Load reads back through Read and compares with 1.
    services_.context.settings.WriteString(keys::kMinimize.name, on ? "1" : "0");
  });
  connect(odbc_button_, &QPushButton::clicked, this, [this] { OpenOdbcWizard(); });
  connect(file_button_, &QPushButton::clicked, this, [this] { OpenFileSetup(); });
  connect(keys_button_, &QPushButton::clicked, this, [this] { OpenKeystrokeSetup(); });
  connect(pre_read, &QPushButton::clicked, this,
          [this] { OpenEventEditor(ReadEventSide::kPreRead); });
  connect(post_read, &QPushButton::clicked, this,
          [this] { OpenEventEditor(ReadEventSide::kPostRead); });
  // OK goes through the overridden accept, which applies the library choice; Cancel only closes.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { OpenHelpTopic(help::kHostDriverSettings); });
}

void HostSettingsDialog::Load() {
  const CoreContext& context = services_.context;
  // The boxes show the switches in memory: the database sink may have switched itself off
  // after a failure while the file still says 1.
  keys_->setChecked(context.switches.keystroke.load() == 1);
  // Each setup button is enabled only while its sink's box is checked; SwitchSink keeps this in
  // step after a click.
  file_->setChecked(context.switches.file.load() == 1);
  file_button_->setEnabled(file_->isChecked());
  odbc_->setChecked(context.switches.database.load() == 1);
  odbc_button_->setEnabled(odbc_->isChecked());
  // The keystroke setup also holds the manual hot keys, so its button starts enabled
  // whatever the keystroke switch.

  // A sorted list, as the library builds read best.
  QStringList texts;
  // The list texts for build indices 0 through 3 are sorted. The stored LIBVER is then matched by
  // its text, not by position, so sorting does not change which entry is selected. If that text is
  // not among the four, setCurrentText leaves the first entry selected.
  for (int libver = 0; libver <= 3; ++libver) {
    texts << QString::fromLatin1(SclBuildForLibVer(libver).list_text);
  }
  texts.sort();
  library_->addItems(texts);
  const int libver = context.settings.Read(keys::kLibVer);
  library_->setCurrentText(QString::fromLatin1(SclBuildForLibVer(libver).list_text));

  run_->setChecked(context.settings.Read(keys::kRun) == 1);
  minimize_->setChecked(context.settings.Read(keys::kMinimize) == 1);
}

// The id is the box's control id from Build. In each case the setup button follows the box and the
// in-memory switch is stored before the settings key is written. Only the database case also calls
// the optional failure-reset hook; any other id does nothing.
void HostSettingsDialog::SwitchSink(int id, bool checked) {
  CoreContext& context = services_.context;
  const int32_t value = checked ? 1 : 0;
  const char* text = checked ? "1" : "0";
  switch (id) {
    case 610:
      odbc_button_->setEnabled(checked);
      context.switches.database.store(value);
      if (services_.reset_database_sink_failure) services_.reset_database_sink_failure();
      context.settings.WriteString(keys::kMultiOdbcMode.name, text);
      break;
    case 611:
      file_button_->setEnabled(checked);
      context.switches.file.store(value);
      context.settings.WriteString(keys::kMultiFileMode.name, text);
      break;
    case 612:
      keys_button_->setEnabled(checked);
      context.switches.keystroke.store(value);
      context.settings.WriteString(keys::kMultiKeybMode.name, text);
      break;
    default:
      break;
  }
}

int HostSettingsDialog::Run() {
  // A local event loop is used instead of exec(). It quits on finished, which done() emits from
  // accept, reject or the close button; hiding the dialog for the ODBC wizard therefore leaves the
  // loop running. result() then holds Accepted or Rejected.
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::DialogExec);
  return result();
}

void HostSettingsDialog::RunSetup(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  // Without the test hook this is a plain exec. With it, the dialog is shown first so the hook
  // acts on a visible window. If the hook has already accepted or rejected it, the dialog is
  // hidden and exec is skipped, because exec would open it again.
  if (before_setup_dialog) {
    dialog.show();
    before_setup_dialog(dialog);
    if (dialog.isVisible()) dialog.exec();
  } else {
    dialog.exec();
  }
}

void HostSettingsDialog::OpenFileSetup() {
  FileSetupDialog dialog(services_.context.settings, services_.log_sink);
  RunSetup(dialog);
}

void HostSettingsDialog::OpenKeystrokeSetup() {
  // Passing this as the opener lets the keystroke dialog hide this dialog while it runs. It shows
  // this dialog again when it is destroyed at the end of this method.
  KeystrokeSetupDialog dialog(services_.context.settings, services_.keystroke_sink,
                              services_.register_hot_key, this);
  RunSetup(dialog);
}

void HostSettingsDialog::OpenOdbcWizard() {
  if (!services_.open_odbc_wizard) {
    NotInThisBuild("The ODBC connection wizard");
    return;
  }
  // The wizard runs in this dialog's place.
  hide();
  // This dialog is shown again and brought to the front as soon as the hook returns.
  services_.open_odbc_wizard();
  show();
  raise();
  activateWindow();
}

void HostSettingsDialog::OpenEventEditor(ReadEventSide side) {
  if (!services_.open_event_editor) {
    NotInThisBuild("The read event editor");
    return;
  }
  services_.open_event_editor(this, side);
}

void HostSettingsDialog::NotInThisBuild(const char* what) {
  // Uses the context's own message box, with the same caption message as the help topic notices.
  services_.context.Ui().MessageBox(
      std::string(what) + " is not part of this version of the program.", Msg(4444, "VANTREL"),
      kMbOk | kMbIconInformation);
}

void HostSettingsDialog::accept() {
  // The combo text is read before QDialog::accept closes the dialog. The hook's result is not used
  // here, and the dialog closes either way; without the hook, OK only closes.
  const std::string choice = library_->currentText().toStdString();
  if (services_.apply_library) services_.apply_library(choice);
  QDialog::accept();
}

}  // namespace vnt
