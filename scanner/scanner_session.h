#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/worker_state.h"
#include "scanner/scl_caller.h"

namespace vnt {

class CoreContext;
class SettingsStore;

// The main dialog's scanner operations without the dialog: connect, disconnect, the two
// read modes, read and clear. They run on the user-interface thread, open and close the
// link themselves and hand every read, clear and auto cycle to the worker. A front end keeps
// the port and baud texts its lists show in `port_text` and `baud_text`.
class ScannerSession {
 public:
  ScannerSession(CoreContext& context, SclCaller scl);

  // The texts the port and baud lists show (start: COM and COMBaudRate, trimmed).
  std::string port_text;
  std::string baud_text;
  void LoadSelection();

  // Connect with the stored settings (start-up, hot keys): sclInit with COM and
  // COMBaudRate; a failure clears the connected flag and writes AUTOMODE = "0". Shows
  // nothing. Returns the library's result.
  int32_t ConnectWithStoredSettings();
  // Auto mode at start-up: only when connected and the command is not 6 already.
  void EnterAutoMode();
  // The start-up auto signal: command 6 and a pulse now, then again after 1 s and 2 s, to
  // cover a worker that has not reached its wait yet. Returns when the last pulse is sent.
  void PulseAutoModeAtStartup();

  // The "Connect" button with the selected port and baud: stores the rate, opens the link,
  // reports in the status list and sets the labels and buttons. Returns the result.
  int32_t Connect();
  // "Disconnect": stops polling (with its waits), closes the link. Returns the result.
  int32_t Disconnect();
  // "Auto Read Mode" and "Manual Read Mode".
  void AutoReadMode();
  void ManualReadMode();
  // "Read  Data" and "Clear Data": hand command 4 or 5 to the worker; return whether the
  // worker was waiting to take it.
  bool ReadData();
  bool ClearData();

  // The waits of Disconnect, Manual Read Mode (1000, 2000 ms; they let the polling loop
  // notice the stop request) and the start-up pulses. Empty: the UI port's Wait, which
  // keeps a front end's event loop running. Tests shorten them.
  std::function<void(std::chrono::milliseconds)> sleep;

  // The port number shown in "COM<n>": the selected text without "COM", as a number.
  int PortNumber() const;

 private:
  void Wait(std::chrono::milliseconds duration);
  void StoreSelectedBaud();
  void ShowDisconnected();

  CoreContext& context_;
  WorkerState& state_;
  const SettingsStore& settings_;
  SclCaller scl_;
};

}  // namespace vnt
