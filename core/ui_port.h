#pragma once

#include <chrono>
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
// implement it; tests use a recording implementation with scripted answers.
//
// Threads. The core calls a port from two threads: the user-interface thread (the thread
// that runs the front end's event loop or console loop) and the scanner worker.
//  - A call made on the user-interface thread runs directly and returns when done.
//  - A call made on the worker blocks the worker until the user-interface thread has
//    handled it (as a sent window message does), so the worker never runs ahead of what
//    the user sees, and a message box's answer is known when the call returns.
//  - Because of that, the user-interface thread must never wait for the worker without
//    handling port calls meanwhile: its own waits go through Wait().
// Every operation must be harmless while no main dialog is shown.
class UiPort {
 public:
  virtual ~UiPort() = default;

  // One line appended to the status list. May block (see above).
  virtual void StatusLog(std::string_view line) = 0;
  // Every line of the status list removed. May block.
  virtual void ClearStatusList() = 0;
  // May block.
  virtual void SetScanButtons(ScanButtons buttons) = 0;
  // May block.
  virtual void SetLabel(UiLabel label, std::string_view text) = 0;
  // A modal message box; returns the answer (kIdOk, kIdYes, ...). Blocks until answered.
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  // A main-dialog menu entry enabled or greyed. Front ends without menus ignore it.
  virtual void SetMenuItemEnabled(int /*item*/, bool /*enabled*/) {}
  // The worker asks the main dialog to run its Connect command and waits until it is done.
  // Front ends without a dialog ignore it (auto mode then finds no connection).
  virtual void RequestConnect() {}
  // Whether a window (an X window id) is the program's own main dialog, into which no
  // barcode is typed. Front ends without windows own none. Called on the worker.
  virtual bool IsOwnWindow(unsigned long /*window*/) { return false; }
  // A wait of the user-interface thread (the pauses of Disconnect, Manual Read Mode and the
  // start-up pulses). A front end with an event loop keeps handling events, and so the
  // worker's port calls, while it waits; the console simply sleeps. Only called on the
  // user-interface thread.
  virtual void Wait(std::chrono::milliseconds duration);
};

// A port that shows nothing: message boxes answer No for Yes/No styles and OK otherwise.
// In place until a front end installs its own, and for tools and tests without a front end.
class SilentUiPort final : public UiPort {
 public:
  void StatusLog(std::string_view) override {}
  void ClearStatusList() override {}
  void SetScanButtons(ScanButtons) override {}
  void SetLabel(UiLabel, std::string_view) override {}
  int MessageBox(std::string_view, std::string_view, unsigned style) override;
};

}  // namespace vnt
