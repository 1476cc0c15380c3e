/*
 * Builds the main dialog's controls and menu and routes each button and menu entry either to the
 * host core's scanner session or to a MainDialogActions callback. Every session command first
 * takes the session mutex with try_to_lock and drops the click when another operation already
 * holds it, so the user-interface thread never blocks on it. Initialise sets up the display from
 * the worker's shared flags and the settings, and raises dialog_open. Leave lowers that flag once,
 * from whichever comes first: close, reject, minimise, exit or destruction. AppendStatus,
 * SetButtons, SetLabelText and SetMenuEnabled are the targets of the UI port, and HandToWorker
 * passes read and clear commands to the worker.
 */
#include "app/qt/main_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "core/settings_keys.h"
#include "diag/check_point.h"
#include "dialogs/settings/hot_key_text.h"
#include "host/host_core.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

// The rates offered in the baud list; the list is editable, so other values can be typed in.
constexpr std::array<const char*, 15> kBaudRates = {"110",   "300",   "600",    "1200",   "2400",
                                                    "4800",  "9600",  "14400",  "19200",  "38400",
                                                    "56000", "57600", "115200", "128000", "256000"};

QString Text(int id, std::string_view fallback) {
  return QString::fromStdString(Msg(id, fallback));
}

// For example, Id(1001) gives "id1001", the objectName that tests and scripts use to find the
// search button.
QString Id(int id) {
  return QStringLiteral("id%1").arg(id);
}

QAction* AddEntry(QMenu* menu, int id, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(Id(id));
  return action;
}

}  // namespace

// Returns at once when the session already took the command itself. Otherwise it polls up to 250
// times at 20 ms intervals (about 5 seconds) through the UI port's Wait until the worker waits on
// its wake event, then signals the command. Only when the signal fails does it restore the buttons
// and menu entries.
bool HandToWorker(HostCore& core, int32_t command, bool taken) {
  if (taken) return true;
  WorkerState& state = core.context().worker;
  for (int i = 0; i < 250 && state.wake.Waiters() == 0; ++i) {
    core.context().Ui().Wait(std::chrono::milliseconds(20));
  }
  if (state.Signal(command)) return true;
  // The worker is stuck in a long step: the buttons come back so that the user can try
  // again or disconnect.
  UiPort& ui = core.context().Ui();
  ui.StatusLog("The scanner is busy; try again.");
  const bool connected = state.connected.load() == 1;
  // With a link: Disconnect, Read and Clear are enabled; without one, only Connect.
  ui.SetScanButtons(connected ? ScanButtons{false, true, true, true}
                              : ScanButtons{true, false, false, false});
  ui.SetMenuItemEnabled(kMenuScannerProperties, connected);
  // Host Driver Settings is re-enabled whether or not the link is up.
  ui.SetMenuItemEnabled(kMenuHostDriverSettings, true);
  return false;
}

MainDialog::MainDialog(HostCore& core, MainDialogActions actions, QWidget* parent)
    : QDialog(parent), core_(core), actions_(std::move(actions)) {
  setObjectName(Id(100));
  setWindowTitle(Text(4444, "VANTREL"));
  setWindowIcon(QIcon(QStringLiteral(":/vantrel/tray.svg")));
  BuildControls();
  BuildMenu();
}

MainDialog::~MainDialog() {
  Leave();
}

void MainDialog::BuildControls() {
  auto* top = new QVBoxLayout(this);

  auto* link_row = new QHBoxLayout;
  auto* logo = new QLabel;
  logo->setPixmap(QIcon(QStringLiteral(":/vantrel/logo.svg")).pixmap(64, 64));
  link_row->addWidget(logo);

  auto* selection = new QGridLayout;
  search_ = new QPushButton(QStringLiteral("Search for scanner ..."));
  search_->setObjectName(Id(1001));
  selection->addWidget(search_, 0, 0, 1, 2);
  selection->addWidget(new QLabel(QStringLiteral("Select Port:")), 1, 0);
  port_list_ = new QComboBox;
  port_list_->setObjectName(Id(380));
  port_list_->setEditable(true);
  // COM1 to COM16; the list is editable, but TakeSelection keeps only the first five characters of
  // whatever is chosen.
  for (int n = 1; n <= 16; ++n) port_list_->addItem(QStringLiteral("COM%1").arg(n));
  selection->addWidget(port_list_, 1, 1);
  selection->addWidget(new QLabel(QStringLiteral("Baud rate:")), 2, 0);
  baud_list_ = new QComboBox;
  baud_list_->setObjectName(Id(1000));
  baud_list_->setEditable(true);
  for (const char* rate : kBaudRates) baud_list_->addItem(QString::fromLatin1(rate));
  selection->addWidget(baud_list_, 2, 1);
  link_row->addLayout(selection);

  auto* mode_box = new QGroupBox(QStringLiteral(" Operational Mode. "));
  auto* mode_layout = new QVBoxLayout(mode_box);
  auto_mode_ = new QRadioButton(QStringLiteral("Auto Read Mode"));
  auto_mode_->setObjectName(Id(150));
  manual_mode_ = new QRadioButton(QStringLiteral("Manual Read Mode"));
  manual_mode_->setObjectName(Id(155));
  mode_layout->addWidget(auto_mode_);
  mode_layout->addWidget(manual_mode_);
  link_row->addWidget(mode_box);

  auto* manual_box = new QGroupBox(QStringLiteral(" Manual Read Controls. "));
  auto* manual_layout = new QGridLayout(manual_box);
  connect_ = new QPushButton(QStringLiteral("Connect"));
  connect_->setObjectName(Id(300));
  disconnect_ = new QPushButton(QStringLiteral("Disconnect"));
  disconnect_->setObjectName(Id(301));
  read_ = new QPushButton(QStringLiteral("Read  Data"));
  read_->setObjectName(Id(303));
  clear_ = new QPushButton(QStringLiteral("Clear Data"));
  clear_->setObjectName(Id(304));
  // Auto-default is off for every button, so Enter typed into the editable lists does not press
  // one of them.
  for (QPushButton* b : {connect_, disconnect_, read_, clear_}) b->setAutoDefault(false);
  search_->setAutoDefault(false);
  manual_layout->addWidget(connect_, 0, 0);
  manual_layout->addWidget(disconnect_, 0, 1);
  manual_layout->addWidget(read_, 1, 0);
  manual_layout->addWidget(clear_, 1, 1);
  link_row->addWidget(manual_box);
  top->addLayout(link_row);

  status_ = new QListWidget;
  status_->setObjectName(Id(200));
  status_->setMinimumSize(560, 160);
  top->addWidget(status_);

  auto* labels = new QHBoxLayout;
  port_text_ = new QLabel;
  port_text_->setObjectName(Id(500));
  mode_text_ = new QLabel;
  mode_text_->setObjectName(Id(502));
  connection_text_ = new QLabel;
  connection_text_->setObjectName(Id(504));
  for (QLabel* l : {port_text_, mode_text_, connection_text_}) {
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(120);
    labels->addWidget(l);
  }
  top->addLayout(labels);

  // Each click goes through a lambda to a private handler; the lambdas capture this, and the
  // dialog is their context object, so they are disconnected when it is destroyed.
  QObject::connect(search_, &QPushButton::clicked, this, [this] { OnSearch(); });
  QObject::connect(connect_, &QPushButton::clicked, this, [this] { OnConnect(); });
  QObject::connect(disconnect_, &QPushButton::clicked, this, [this] { OnDisconnect(); });
  QObject::connect(read_, &QPushButton::clicked, this, [this] { OnRead(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  QObject::connect(auto_mode_, &QRadioButton::clicked, this, [this] { OnAutoMode(); });
  QObject::connect(manual_mode_, &QRadioButton::clicked, this, [this] { OnManualMode(); });
  QObject::connect(port_list_, &QComboBox::activated, this, [this] { PortChosen(); });
  QObject::connect(baud_list_, &QComboBox::activated, this, [this] { BaudChosen(); });
}

void MainDialog::BuildMenu() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(Id(900));
  // layout() is the QVBoxLayout created in BuildControls, so BuildMenu must run after it, as the
  // constructor does; setMenuBar places the bar above all the other rows.
  layout()->setMenuBar(bar);
  QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
  host_settings_ = AddEntry(settings, 801, QStringLiteral("&Host Driver Settings"));
  settings->addSeparator();
  properties_ = AddEntry(settings, 800, Text(4536, "Scanner Properties"));
  settings->addSeparator();
  QMenu* window = bar->addMenu(QStringLiteral("&Window"));
  QAction* minimize = AddEntry(window, 803, QStringLiteral("Mi&nimize in tray"));
  window->addSeparator();
  QAction* exit = AddEntry(window, 804, QStringLiteral("E&xit Host Driver"));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addSeparator();
  QAction* quick = AddEntry(help, 102, QStringLiteral("Quick Start Guide"));
  help->addSeparator();
  QAction* contents = AddEntry(help, 101, QStringLiteral("Contents ..."));
  help->addSeparator();
  QAction* debug = AddEntry(help, 4722, QStringLiteral("Debug Mode"));
  help->addSeparator();
  QAction* about = AddEntry(help, 855, QStringLiteral("About ..."));
  help->addSeparator();

  QObject::connect(host_settings_, &QAction::triggered, this, [this] { OnHostSettings(); });
  QObject::connect(properties_, &QAction::triggered, this, [this] { OnScannerProperties(); });
  QObject::connect(minimize, &QAction::triggered, this, [this] { OnMinimize(); });
  QObject::connect(exit, &QAction::triggered, this, [this] { OnExitHostDriver(); });
  QObject::connect(debug, &QAction::triggered, this, [this] { OnDebugMode(); });
  // Both help entries call the same action; which topic opens is left to that callback.
  for (QAction* topic : {quick, contents}) {
    QObject::connect(topic, &QAction::triggered, this, [this] {
      if (actions_.help) actions_.help();
    });
  }
  QObject::connect(about, &QAction::triggered, this, [this] {
    if (actions_.about) actions_.about();
  });
}

// The text and the enabled state change together, so a greyed entry also reads "(not connected)".
void MainDialog::SetPropertiesEntry(bool connected) {
  properties_->setText(connected ? Text(4536, "Scanner Properties")
                                 : Text(4529, "Scanner Properties (not connected)"));
  properties_->setEnabled(connected);
}

void MainDialog::SelectIn(QComboBox* list, const QString& text) {
  // MatchStartsWith picks the first item that begins with the text: a stored "COM1" selects COM1
  // rather than COM10, since COM1 comes first. setEditText then shows the exact stored text even
  // when no item matches.
  int index = list->findText(text, Qt::MatchStartsWith);
  if (index >= 0) list->setCurrentIndex(index);
  list->setEditText(text);
}

// dialog_open is raised here and lowered only by Leave.
void MainDialog::Initialise() {
  VNT_CHECK_POINT();
  WorkerState& state = core_.context().worker;
  const SettingsStore& settings = core_.context().settings;
  state.dialog_open.store(1);

  const QString baud = QString::fromStdString(settings.Read(keys::kComBaudRate)).trimmed();
  SelectIn(baud_list_, baud);
  const QString port = QString::fromStdString(settings.Read(keys::kCom)).trimmed();
  port_text_->setText(port);
  SelectIn(port_list_, port);
  // Copies the restored selection into the session, so a Connect works on the stored port and baud
  // even when the user never touches the lists.
  TakeSelection();

  const bool connected = state.connected.load() == 1;
  UiPort& ui = core_.context().Ui();
  SetPropertiesEntry(connected);
  if (state.auto_mode.load() == 1) {
    auto_mode_->setChecked(true);
    mode_text_->setText(Text(4527, "Auto Mode"));
    // In auto mode all four buttons start greyed; with a live link only Disconnect is re-enabled.
    SetButtons({});
    ui.StatusLog(Msg(4528, "Waiting for CTS Signal..."));
    if (connected) SetButtons({false, true, false, false});
  } else {
    mode_text_->setText(Text(4530, "Manual Mode"));
    manual_mode_->setChecked(true);
    SetButtons(connected ? ScanButtons{false, true, true, true}
                         : ScanButtons{true, false, false, false});
  }
  // The lists are locked while connected; SetLabelText and OnDisconnect unlock them again.
  port_list_->setEnabled(!connected);
  baud_list_->setEnabled(!connected);
  connection_text_->setText(connected ? Text(4531, "Connected.") : Text(4532, "Disconnected."));

  // The hot-key lines are listed only in manual mode, and only when the multi-keyboard setting is
  // 1.
  if (state.auto_mode.load() != 1 && settings.Read(keys::kMultiKeybMode) == 1) {
    ShowHotKeyLines();
  }
  // The buffer is zero-filled with one byte more than the 2048 passed, so the version text stays
  // terminated even when the library fills the whole size.
  std::array<char, 2048 + 1> version{};
  core_.scl().Call(&CommLibrary::sclGetDllVersion, version.data(), 2048);
  ui.StatusLog("Comm. Lib Ver: " + std::string(version.data()) + "  " + core_.scl().FileName());
}

void MainDialog::ShowHotKeyLines() {
  const SettingsStore& settings = core_.context().settings;
  for (const std::string& line : HotKeyStatusLines(settings.Read(keys::kReadHotKey),
                                                   settings.Read(keys::kEraseHotKey))) {
    core_.context().Ui().StatusLog(line);
  }
}

void MainDialog::AppendStatus(const QString& line) {
  status_->addItem(line);
  // The newest line is selected and scrolled to the top of the view each time one is added.
  const int last = status_->count() - 1;
  status_->setCurrentRow(last);
  status_->scrollToItem(status_->item(last), QAbstractItemView::PositionAtTop);
  // The list keeps the newest lines; the oldest goes first.
  while (status_->count() > kMaxStatusLines) delete status_->takeItem(0);
}

void MainDialog::ClearStatus() {
  status_->clear();
}

void MainDialog::SetButtons(ScanButtons buttons) {
  connect_->setEnabled(buttons.connect);
  disconnect_->setEnabled(buttons.disconnect);
  read_->setEnabled(buttons.read);
  clear_->setEnabled(buttons.clear);
}

void MainDialog::SetLabelText(UiLabel label, const QString& text) {
  switch (label) {
    case UiLabel::kPort:
      port_text_->setText(text);
      break;
    case UiLabel::kMode:
      mode_text_->setText(text);
      break;
    case UiLabel::kConnection:
      connection_text_->setText(text);
      // The lists follow the link: fixed while it is open.
      port_list_->setEnabled(core_.context().worker.connected.load() != 1);
      baud_list_->setEnabled(core_.context().worker.connected.load() != 1);
      break;
  }
}

void MainDialog::SetMenuEnabled(int item, bool enabled) {
  // The entry never becomes enabled without a live link, whatever `enabled` says; a false value
  // greys it even while connected.
  if (item == kMenuScannerProperties) {
    // The entry's text tells why it is greyed when there is no link.
    SetPropertiesEntry(core_.context().worker.connected.load() == 1);
    if (!enabled) properties_->setEnabled(false);
  } else if (item == kMenuHostDriverSettings) {
    host_settings_->setEnabled(enabled);
  }
}

void MainDialog::TakeSelection() {
  ScannerSession& session = core_.session();
  // Only the first five characters of the port are kept: "COM10" stays whole, while a longer typed
  // name is cut to five.
  session.port_text = port_list_->currentText().trimmed().left(5).toStdString();
  session.baud_text = baud_list_->currentText().trimmed().toStdString();
}

void MainDialog::PortChosen() {
  TakeSelection();
  // Each choice in a list is written to the settings at once, without waiting for a Connect.
  core_.context().settings.WriteString(keys::kCom.name, core_.session().port_text);
}

void MainDialog::BaudChosen() {
  TakeSelection();
  core_.context().settings.WriteString(keys::kComBaudRate.name, core_.session().baud_text);
}

void MainDialog::RunConnect() {
  // The worker asks while the user-interface thread may be inside another operation (in
  // one of its waits); that operation holds the lock and the request is dropped rather
  // than waited for on the thread that would have to release it.
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  TakeSelection();
  // The properties entry is updated only on success (a result of 0); a failed connect leaves it
  // unchanged.
  if (core_.session().Connect() == 0) SetPropertiesEntry(true);
}

void MainDialog::ShowPortSelection(const QString& port) {
  SelectIn(port_list_, port);
  TakeSelection();
}

void MainDialog::OnConnect() {
  VNT_CHECK_POINT();
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  TakeSelection();
  const bool connected = core_.session().Connect() == 0;
  SetPropertiesEntry(connected);
  // A failed connect puts the radio buttons back to manual mode.
  if (!connected) {
    manual_mode_->setChecked(true);
  }
}

void MainDialog::OnDisconnect() {
  VNT_CHECK_POINT();
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  // The lists and the mode are reset only when the disconnect returns 0.
  if (core_.session().Disconnect() == 0) {
    SetPropertiesEntry(false);
    manual_mode_->setChecked(true);
    port_list_->setEnabled(true);
    baud_list_->setEnabled(true);
  }
}

void MainDialog::OnAutoMode() {
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  TakeSelection();
  core_.session().AutoReadMode();
}

void MainDialog::OnManualMode() {
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  TakeSelection();
  core_.session().ManualReadMode();
}

void MainDialog::OnRead() {
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  const bool taken = core_.session().ReadData();
  HandToWorker(core_, kCmdRead, taken);
}

void MainDialog::OnClear() {
  std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  const bool taken = core_.session().ClearData();
  HandToWorker(core_, kCmdClear, taken);
}

void MainDialog::OnSearch() {
  VNT_CHECK_POINT();
  WorkerState& state = core_.context().worker;
  UiPort& ui = core_.context().Ui();
  {
    // The lock lives in this inner block, so it is released before the search action runs.
    std::unique_lock lock(core_.session_mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    // The worker is asked to stop before the library is restored, so it does not use the port
    // while that happens.
    state.RequestStop();
    const int32_t r = core_.scl().Call(&CommLibrary::sclRestore);
    if (r != 0) {
      SetButtons({false, true, true, true});
      ui.StatusLog(StatusMessage(r));
    } else {
      // The link is closed now: the flag follows, so that neither the worker nor the
      // hot keys use a port that is no longer open.
      state.connected.store(0);
      SetPropertiesEntry(false);
      port_list_->setEnabled(true);
      baud_list_->setEnabled(true);
    }
    manual_mode_->setChecked(true);
    port_text_->clear();
    mode_text_->setText(state.auto_mode.load() == 1 ? Text(4527, "Auto Mode")
                                                    : Text(4530, "Manual Mode"));
    connection_text_->setText(Text(4532, "Disconnected."));
    ClearStatus();
    ui.StatusLog(Msg(4532, "Disconnected."));
    SetButtons({true, false, false, false});
  }
  if (actions_.search) actions_.search();
}

void MainDialog::OnScannerProperties() {
  WorkerState& state = core_.context().worker;
  // Auto polling is paused only when the worker is running the auto-mode command and no stop is
  // already pending, so the status line appears once.
  if (state.command.load() == kCmdAutoMode && state.stop_request.load() == 0) {
    state.RequestStop();
    core_.context().Ui().StatusLog(
        Msg(4533, "Automatic Polling Paused. (Entering Scanner Configuration Mode)"));
  }
  if (state.connected.load() != 1) return;
  // After a 500 ms wait the scanner is woken before the properties editor opens.
  core_.context().Ui().Wait(std::chrono::milliseconds(500));
  core_.scl().Call(&CommLibrary::sclWakeUp);
  if (actions_.scanner_properties) actions_.scanner_properties();
}

void MainDialog::OnHostSettings() {
  // A second settings dialog is refused while one is open; the main dialog stays hidden while it
  // runs.
  if (core_.context().worker.settings_dialog_open.load() == 1) return;
  if (!actions_.host_settings) return;
  hide();
  actions_.host_settings();
  show();
}

void MainDialog::OnMinimize() {
  // Leave runs before done, so dialog_open is already 0 when the dialog's event loop returns.
  Leave();
  done(QDialog::Rejected);
}

void MainDialog::OnExitHostDriver() {
  Leave();
  done(QDialog::Rejected);
  // The exit action runs after done, once the dialog has already been told to close.
  if (actions_.exit_host_driver) actions_.exit_host_driver();
}

void MainDialog::OnDebugMode() {
  core_.scl().Call(&CommLibrary::sclSetDebugMode, 1);
}

void MainDialog::Leave() {
  // left_ makes Leave run only once, however many of the closing paths reach it.
  if (left_) return;
  left_ = true;
  core_.context().worker.dialog_open.store(0);
}

void MainDialog::closeEvent(QCloseEvent* event) {
  Leave();
  QDialog::closeEvent(event);
}

// Escape and the title-bar close reach reject and closeEvent, so both lower dialog_open before the
// base class handles them.
void MainDialog::reject() {
  Leave();
  QDialog::reject();
}

}  // namespace vnt
