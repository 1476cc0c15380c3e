#pragma once

#include <string>
#include <string_view>

namespace vnt {

// Message box styles and answers, with the values the program's callers know them by.
enum MessageBoxStyle : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbSystemModal = 0x1000,
  kMbSetForeground = 0x10000,
};

enum MessageBoxAnswer : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

// The four scan buttons of the main dialog, switched together.
struct ScanButtons {
  bool connect = false;
  bool disconnect = false;
  bool read = false;
  bool clear = false;
  bool operator==(const ScanButtons&) const = default;
};

// Label controls of the main dialog that the core also writes.
enum class UiLabel : int {
  kPort = 500,
  kMode = 502,
  kConnection = 504,
};

// Menu entries of the main dialog that the core greys and enables.
enum MenuItem : int {
  kMenuScannerProperties = 800,
  kMenuHostDriverSettings = 801,
};

// Everything the core asks of a front end. The Qt front end and the headless console each
// implement it; tests use a recording implementation with scripted answers. Every
// operation may be called from the worker thread and must be harmless while no main
// dialog is shown.
class UiPort {
 public:
  virtual ~UiPort() = default;

  // One line appended to the status list.
  virtual void StatusLog(std::string_view line) = 0;
  // Every line of the status list removed.
  virtual void ClearStatusList() = 0;
  virtual void SetScanButtons(ScanButtons buttons) = 0;
  virtual void SetLabel(UiLabel label, std::string_view text) = 0;
  // A modal message box; returns the answer (kIdOk, kIdYes, ...).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  // A main-dialog menu entry enabled or greyed. Front ends without menus ignore it.
  virtual void SetMenuItemEnabled(int /*item*/, bool /*enabled*/) {}
  // The worker asks the main dialog to run its Connect command and waits until it is done.
  // Front ends without a dialog ignore it (auto mode then finds no connection).
  virtual void RequestConnect() {}
  // Whether a window (an X window id) is the program's own main dialog, into which no
  // barcode is typed. Front ends without windows own none.
  virtual bool IsOwnWindow(unsigned long /*window*/) { return false; }
};

// The process-wide port. Until a front end installs one, a silent port is in place.
UiPort& Ui();
// Installs a port (nullptr restores the silent one). The caller keeps ownership.
void SetUi(UiPort* port);

}  // namespace vnt
