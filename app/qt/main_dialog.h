#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/ui_port.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vnt {

class HostCore;

// What the main dialog asks of the program around it.
struct MainDialogActions {
  std::function<void()> exit_host_driver;    // "E&xit Host Driver"
  std::function<void()> host_settings;       // "&Host Driver Settings"
  std::function<void()> scanner_properties;  // the properties editor, once the link is awake
  std::function<void()> search;              // the scanner search tool
  std::function<void()> about;               // "About ..."
  std::function<void()> help;                // "Contents ..." and "Quick Start Guide"
};

// The program's visible window: port and baud, the two read modes, the four scan buttons,
// the status list and the labels the worker writes. It does no scanner work of its own:
// the buttons run the host's scanner session under its lock. Every control's objectName
// is "id" followed by its control id (menu entries too), so tests and scripts find them.
class MainDialog final : public QDialog {
 public:
  static constexpr int kMaxStatusLines = 300;

  MainDialog(HostCore& core, MainDialogActions actions, QWidget* parent = nullptr);
  ~MainDialog() override;

  // The display built from the shared flags and the settings (the dialog's initialisation);
  // call once the UI port forwards to this dialog, so its status lines are shown.
  void Initialise();

  // The UI port's operations (user-interface thread).
  void AppendStatus(const QString& line);
  void ClearStatus();
  void SetButtons(ScanButtons buttons);
  void SetLabelText(UiLabel label, const QString& text);
  void SetMenuEnabled(int item, bool enabled);

  // The Connect command on the stored selection, for the worker's auto mode.
  void RunConnect();
  // Selects and shows `port` ("COM3") in the port list, as the scanner search does with
  // the port it found before it asks for the connect.
  void ShowPortSelection(const QString& port);

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void SetPropertiesEntry(bool connected);
  void SelectIn(QComboBox* list, const QString& text);
  void TakeSelection();
  void PortChosen();
  void BaudChosen();
  void OnConnect();
  void OnDisconnect();
  void OnAutoMode();
  void OnManualMode();
  void OnRead();
  void OnClear();
  void OnSearch();
  void OnScannerProperties();
  void OnHostSettings();
  void OnMinimize();
  void OnExitHostDriver();
  void OnDebugMode();
  void ShowHotKeyLines();
  void Leave();

  HostCore& core_;
  MainDialogActions actions_;
  QPushButton* search_ = nullptr;
  QComboBox* port_list_ = nullptr;
  QComboBox* baud_list_ = nullptr;
  QRadioButton* auto_mode_ = nullptr;
  QRadioButton* manual_mode_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* clear_ = nullptr;
  QListWidget* status_ = nullptr;
  QLabel* port_text_ = nullptr;
  QLabel* mode_text_ = nullptr;
  QLabel* connection_text_ = nullptr;
  QAction* host_settings_ = nullptr;
  QAction* properties_ = nullptr;
  bool left_ = false;
};

// Hands a read or clear to the worker. The wake event only reaches a worker that is
// waiting; one still finishing its last command (powering the scanner down after a read)
// would miss the pulse and leave the buttons greyed for good, so the command is given
// again once the worker waits, for up to a few seconds, while the event loop runs. False
// when the worker never got to its wait.
bool HandToWorker(HostCore& core, int32_t command, bool taken);

}  // namespace vnt
