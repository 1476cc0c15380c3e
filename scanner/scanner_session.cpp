#include "scanner/scanner_session.h"

#include <string>
#include <thread>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/ui_port.h"
#include "resources/message_catalogue.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

constexpr ScanButtons kAllOff{false, false, false, false};
constexpr ScanButtons kDisconnected{true, false, false, false};
constexpr ScanButtons kDisconnectOnly{false, true, false, false};
constexpr ScanButtons kConnectedManual{false, true, true, true};

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

ScannerSession::ScannerSession(WorkerState& state, const SettingsStore& settings, SclCaller scl)
    : state_(state), settings_(settings), scl_(scl) {}

void ScannerSession::DefaultSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void ScannerSession::LoadSelection() {
  baud_text = Trim(settings_.Read(keys::kComBaudRate));
  port_text = Trim(settings_.Read(keys::kCom));
}

int ScannerSession::PortNumber() const {
  return SettingsStore::PortArgument(Upper(Trim(port_text))) + 1;
}

void ScannerSession::StoreSelectedBaud() {
  settings_.WriteString(keys::kComBaudRate.name, Trim(baud_text));
}

int32_t ScannerSession::ConnectWithStoredSettings() {
  int32_t r =
      scl_(&CommLibrary::sclInit, settings_.StoredPortArgument(), settings_.StoredBaudRate());
  if (r != 0) {
    state_.connected.store(0);
    settings_.WriteString(keys::kAutoMode.name, "0");
  } else {
    state_.connected.store(1);
  }
  return r;
}

void ScannerSession::EnterAutoMode() {
  if (state_.connected.load() != 1 || state_.command.load() == kCmdAutoMode) return;
  state_.auto_mode.store(1);
  state_.stop_request.store(0);
  state_.Signal(kCmdAutoMode);
}

void ScannerSession::PulseAutoModeAtStartup(
    const std::function<void(std::chrono::milliseconds)>& wait) {
  using std::chrono::milliseconds;
  state_.Signal(kCmdAutoMode);
  wait(milliseconds(1000));
  state_.Signal(kCmdAutoMode);
  wait(milliseconds(1000));
  state_.Signal(kCmdAutoMode);
}

int32_t ScannerSession::Connect() {
  StoreSelectedBaud();
  int n = PortNumber();
  int baud = SettingsStore::BaudRate(baud_text);
  int32_t r = scl_(&CommLibrary::sclInit, n - 1, baud);
  const std::string com = "COM" + std::to_string(n);
  UiPort& ui = Ui();
  if (r != 0) {
    ui.StatusLog("Connecting to " + com + " ...");
    ui.StatusLog(StatusMessage(r));
    ui.SetScanButtons(kDisconnected);
    return r;
  }
  settings_.WriteString(keys::kAutoMode.name, state_.auto_mode.load() == 1 ? "1" : "0");
  state_.connected.store(1);
  ui.SetMenuItemEnabled(kMenuScannerProperties, true);
  ui.ClearStatusList();
  ui.StatusLog("Connecting to " + com + " ....");
  ui.StatusLog(Msg(4531, "Connected."));
  int32_t cts = scl_(&CommLibrary::sclGetCTS);
  ui.SetLabel(UiLabel::kMode, cts == 1 ? Msg(4503, "Data Available.") : Msg(4537, "CTS: Not Set"));
  ui.SetLabel(UiLabel::kPort, com);
  ui.SetLabel(UiLabel::kConnection, Msg(4531, "Connected."));
  ui.SetScanButtons(kConnectedManual);
  return r;
}

void ScannerSession::ShowDisconnected() {
  UiPort& ui = Ui();
  ui.SetLabel(UiLabel::kConnection, Msg(4532, "Disconnected."));
  ui.ClearStatusList();
  ui.StatusLog(Msg(4532, "Disconnected."));
  ui.SetScanButtons(kDisconnected);
}

int32_t ScannerSession::Disconnect() {
  using std::chrono::milliseconds;
  UiPort& ui = Ui();
  state_.RequestStop();
  ui.SetScanButtons(kAllOff);
  sleep(milliseconds(1000));
  if (state_.polling.load() == 1) sleep(milliseconds(2000));
  settings_.WriteString(keys::kAutoMode.name, "0");
  int32_t r = scl_(&CommLibrary::sclRestore);
  if (r != 0) {
    ui.SetScanButtons(kConnectedManual);
    ui.StatusLog(StatusMessage(r));
    return r;
  }
  state_.connected.store(0);
  ui.SetMenuItemEnabled(kMenuScannerProperties, false);
  ui.SetLabel(UiLabel::kPort, "");
  ui.SetLabel(UiLabel::kMode,
              state_.auto_mode.load() == 1 ? Msg(4527, "Auto Mode") : Msg(4530, "Manual Mode"));
  ShowDisconnected();
  return r;
}

void ScannerSession::AutoReadMode() {
  StoreSelectedBaud();
  state_.auto_mode.store(1);
  state_.stop_request.store(0);
  Ui().SetScanButtons(kAllOff);
  state_.Signal(kCmdAutoMode);
  settings_.WriteString(keys::kAutoMode.name, "1");
  if (state_.connected.load() == 1) Ui().SetScanButtons(kDisconnectOnly);
}

void ScannerSession::ManualReadMode() {
  StoreSelectedBaud();
  state_.RequestStop();
  state_.auto_mode.store(0);
  settings_.WriteString(keys::kAutoMode.name, "0");
  int32_t expected = kCmdAutoMode;
  state_.command.compare_exchange_strong(expected, kCmdAutoModeLeft);
  sleep(std::chrono::milliseconds(2000));
  if (state_.connected.load() == 1) {
    Ui().SetScanButtons(kConnectedManual);
    Ui().StatusLog("Entering Manual Read Mode.");
  } else {
    Ui().SetScanButtons(kDisconnected);
  }
}

bool ScannerSession::ReadData() {
  UiPort& ui = Ui();
  ui.SetMenuItemEnabled(kMenuScannerProperties, false);
  ui.SetMenuItemEnabled(kMenuHostDriverSettings, false);
  ui.StatusLog(Msg(4446, "Requesting Data ..."));
  ui.SetScanButtons(kAllOff);
  settings_.WriteString(keys::kAutoMode.name, "0");
  return state_.Signal(kCmdRead);
}

bool ScannerSession::ClearData() {
  UiPort& ui = Ui();
  ui.SetScanButtons(kAllOff);
  ui.StatusLog(Msg(4534, "Sending Clear Command..."));
  settings_.WriteString(keys::kAutoMode.name, "0");
  return state_.Signal(kCmdClear);
}

}  // namespace vnt
