#include "delivery/keystroke_sink.h"

#include <atomic>
#include <mutex>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/ui_port.h"
#include "delivery/field_template.h"
#include "delivery/key_injector.h"
#include "delivery/key_sender.h"

namespace vnt {
namespace {

std::mutex g_settings_mutex;
KeystrokeSettings g_settings{std::string(kDefaultKeyFields), 1, 1};
std::atomic<bool> g_no_display_reported{false};

constexpr std::string_view kNoDisplayLine =
    "Keystrokes not sent: no X display is available (an X11 session is needed).";

}  // namespace

void LoadKeystrokeSettings(const SettingsStore& settings) {
  KeystrokeSettings loaded;
  loaded.fields = settings.Read(keys::kKeyFields);
  loaded.key_delay = TruncatedValue(settings.Read(keys::kKeyDelay));
  loaded.check_caps = TruncatedValue(settings.Read(keys::kCheckCaps));
  SetKeystrokeSettings(std::move(loaded));
}

KeystrokeSettings CurrentKeystrokeSettings() {
  std::lock_guard<std::mutex> lock(g_settings_mutex);
  return g_settings;
}

void SetKeystrokeSettings(KeystrokeSettings settings) {
  std::lock_guard<std::mutex> lock(g_settings_mutex);
  g_settings = std::move(settings);
}

void EncodeKeyValue(std::string_view value, std::string& out) {
  for (char c : value) {
    switch (c) {
      case '+':
      case '^':
      case '%':
      case '(':
      case ')':
      case '{':
      case '}':
        out += '{';
        out += c;
        out += '}';
        break;
      default:
        out += c;
    }
  }
}

std::string KeystrokeText(std::string_view fields, const BarcodeRecord& record) {
  return JoinSegments(SubstituteFields(fields, record), EncodeKeyValue);
}

void SendKeystrokes(const BarcodeRecord& record) {
  KeyInjector* injector = SystemKeyInjector();
  if (injector == nullptr) {
    if (!g_no_display_reported.exchange(true)) Ui().StatusLog(kNoDisplayLine);
    return;
  }
  if (Ui().IsOwnWindow(injector->ForegroundWindow())) return;
  const KeystrokeSettings settings = CurrentKeystrokeSettings();
  TypeKeys(KeystrokeText(settings.fields, record), settings.key_delay, settings.check_caps,
           *injector);
}

void SendKeystrokes(std::string_view barcode, std::string_view code_type,
                    std::string_view time_stamp, std::string_view system_time,
                    std::string_view scanner_id) {
  SendKeystrokes(BarcodeRecord::Make(barcode, code_type, time_stamp, system_time, scanner_id));
}

}  // namespace vnt
