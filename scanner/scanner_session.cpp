/*
 * Carries out the main dialog's scanner operations through the shared worker state, the settings
 * store and the library caller. Connect and Disconnect open and close the link themselves and keep
 * the connected flag. The read modes, Read and Clear hand commands to the worker through Signal.
 * Most operations also rewrite the AUTOMODE setting and pick one of the button sets below.
 */
#include "scanner/scanner_session.h"

#include <string>

#include "core/core_context.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

// Flag sets for SetScanButtons: all off while the worker takes a command or polling is stopping,
// one for disconnected, one with only the second flag for auto mode while connected, and one for
// connected in manual mode.
constexpr ScanButtons kAllOff{false, false, false, false};
constexpr ScanButtons kDisconnected{true, false, false, false};
constexpr ScanButtons kDisconnectOnly{false, true, false, false};
constexpr ScanButtons kConnectedManual{false, true, true, true};

// Only spaces are cut off (kSpacesOnly); other blanks stay in the text.
std::string Trim(std::string_view text) {
  return std::string(TrimAscii(text, kSpacesOnly));
}

}  // namespace

ScannerSession::ScannerSession(CoreContext& context, SclCaller scl)
    : context_(context), state_(context.worker), settings_(context.settings), scl_(scl) {}

void ScannerSession::Wait(std::chrono::milliseconds duration) {
  // A set `sleep` replaces the UI port's wait, so tests can shorten every pause.
  if (sleep) {
    sleep(duration);
  } else {
    context_.Ui().Wait(duration);
  }
}

void ScannerSession::LoadSelection() {
  baud_text = Trim(settings_.Read(keys::kComBaudRate));
  port_text = Trim(settings_.Read(keys::kCom));
}

int ScannerSession::PortNumber() const {
  // PortArgument gives the port argument sclInit takes; the +1 gives the shown COM number, and
  // Connect subtracts it again.
  return SettingsStore::PortArgument(UpperAscii(Trim(port_text))) + 1;
}

void ScannerSession::StoreSelectedBaud() {
  settings_.WriteString(keys::kComBaudRate.name, Trim(baud_text));
}

int32_t ScannerSession::ConnectWithStoredSettings() {
  int32_t r =
      scl_(&CommLibrary::sclInit, settings_.StoredPortArgument(), settings_.StoredBaudRate());
  // A failed open also leaves AUTOMODE at "0" in the settings.
  if (r != 0) {
    state_.connected.store(0);
    settings_.WriteString(keys::kAutoMode.name, "0");
  } else {
    state_.connected.store(1);
  }
  return r;
}

void ScannerSession::EnterAutoMode() {
  // Does nothing when not connected, or when command 6 is already pending, so the command is not
  // signalled twice.
  if (state_.connected.load() != 1 || state_.command.load() == kCmdAutoMode) return;
  state_.auto_mode.store(1);
  state_.stop_request.store(0);
  state_.Signal(kCmdAutoMode);
}

void ScannerSession::PulseAutoModeAtStartup() {
  using std::chrono::milliseconds;
  // Three signals with 1 s between them, 2 s of waiting in all.
  state_.Signal(kCmdAutoMode);
  Wait(milliseconds(1000));
  state_.Signal(kCmdAutoMode);
  Wait(milliseconds(1000));
  state_.Signal(kCmdAutoMode);
}

int32_t ScannerSession::Connect() {
  StoreSelectedBaud();
  int n = PortNumber();
  int baud = SettingsStore::BaudRate(baud_text);
  int32_t r = scl_(&CommLibrary::sclInit, n - 1, baud);
  const std::string com = "COM" + std::to_string(n);
  UiPort& ui = context_.Ui();
  // On failure the connected flag and AUTOMODE are left as they were; only the status lines and
  // the disconnected buttons change.
  if (r != 0) {
    ui.StatusLog("Connecting to " + com + " ...");
    ui.StatusLog(StatusMessage(r));
    ui.SetScanButtons(kDisconnected);
    return r;
  }
  // On success AUTOMODE records the current auto flag.
  settings_.WriteString(keys::kAutoMode.name, state_.auto_mode.load() == 1 ? "1" : "0");
  state_.connected.store(1);
  ui.SetMenuItemEnabled(kMenuScannerProperties, true);
  ui.ClearStatusList();
  ui.StatusLog("Connecting to " + com + " ....");
  ui.StatusLog(Msg(4531, "Connected."));
  // Only a CTS result of 1 shows "Data Available."; any other value shows CTS as not set.
  int32_t cts = scl_(&CommLibrary::sclGetCTS);
  ui.SetLabel(UiLabel::kMode, cts == 1 ? Msg(4503, "Data Available.") : Msg(4537, "CTS: Not Set"));
  ui.SetLabel(UiLabel::kPort, com);
  ui.SetLabel(UiLabel::kConnection, Msg(4531, "Connected."));
  ui.SetScanButtons(kConnectedManual);
  return r;
}

void ScannerSession::ShowDisconnected() {
  UiPort& ui = context_.Ui();
  ui.SetLabel(UiLabel::kConnection, Msg(4532, "Disconnected."));
  ui.ClearStatusList();
  ui.StatusLog(Msg(4532, "Disconnected."));
  ui.SetScanButtons(kDisconnected);
}

int32_t ScannerSession::Disconnect() {
  using std::chrono::milliseconds;
  UiPort& ui = context_.Ui();
  // The stop is requested and the buttons turned off first; 1 s later, and 2 s more if the worker
  // is still polling, the link is closed.
  state_.RequestStop();
  ui.SetScanButtons(kAllOff);
  Wait(milliseconds(1000));
  if (state_.polling.load() == 1) Wait(milliseconds(2000));
  settings_.WriteString(keys::kAutoMode.name, "0");
  int32_t r = scl_(&CommLibrary::sclRestore);
  // A failed close keeps the link counted as open: the connected flag stays and the manual-mode
  // buttons come back.
  if (r != 0) {
    ui.SetScanButtons(kConnectedManual);
    ui.StatusLog(StatusMessage(r));
    return r;
  }
  state_.connected.store(0);
  ui.SetMenuItemEnabled(kMenuScannerProperties, false);
  ui.SetLabel(UiLabel::kPort, "");
  // Disconnect does not clear auto_mode, so this label still shows the mode that was chosen.
  ui.SetLabel(UiLabel::kMode,
              state_.auto_mode.load() == 1 ? Msg(4527, "Auto Mode") : Msg(4530, "Manual Mode"));
  ShowDisconnected();
  return r;
}

void ScannerSession::AutoReadMode() {
  StoreSelectedBaud();
  state_.auto_mode.store(1);
  state_.stop_request.store(0);
  context_.Ui().SetScanButtons(kAllOff);
  state_.Signal(kCmdAutoMode);
  settings_.WriteString(keys::kAutoMode.name, "1");
  // When not connected the buttons stay all off.
  if (state_.connected.load() == 1) context_.Ui().SetScanButtons(kDisconnectOnly);
}

void ScannerSession::ManualReadMode() {
  StoreSelectedBaud();
  state_.RequestStop();
  state_.auto_mode.store(0);
  settings_.WriteString(keys::kAutoMode.name, "0");
  int32_t expected = kCmdAutoMode;
  // Only a pending command 6 is turned into kCmdAutoModeLeft; any other pending command is left as
  // it is.
  state_.command.compare_exchange_strong(expected, kCmdAutoModeLeft);
  Wait(std::chrono::milliseconds(2000));
  if (state_.connected.load() == 1) {
    context_.Ui().SetScanButtons(kConnectedManual);
    context_.Ui().StatusLog("Entering Manual Read Mode.");
  } else {
    context_.Ui().SetScanButtons(kDisconnected);
  }
}

bool ScannerSession::ReadData() {
  UiPort& ui = context_.Ui();
  ui.SetMenuItemEnabled(kMenuScannerProperties, false);
  ui.SetMenuItemEnabled(kMenuHostDriverSettings, false);
  ui.StatusLog(Msg(4446, "Requesting Data ..."));
  ui.SetScanButtons(kAllOff);
  settings_.WriteString(keys::kAutoMode.name, "0");
  // The menus and buttons stay off even when Signal returns false because the worker was not
  // waiting.
  return state_.Signal(kCmdRead);
}

bool ScannerSession::ClearData() {
  UiPort& ui = context_.Ui();
  ui.SetScanButtons(kAllOff);
  ui.StatusLog(Msg(4534, "Sending Clear Command..."));
  settings_.WriteString(keys::kAutoMode.name, "0");
  // As with ReadData, the buttons stay off whether or not the worker took the command.
  return state_.Signal(kCmdClear);
}

}  // namespace vnt
