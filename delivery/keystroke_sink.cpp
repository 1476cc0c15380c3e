#include "delivery/keystroke_sink.h"

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/core_context.h"
#include "delivery/field_template.h"
#include "delivery/key_injector.h"
#include "delivery/key_sender.h"

namespace vnt {
namespace {

constexpr std::string_view kNoDisplayLine =
    "Keystrokes not sent: no X display is available (an X11 session is needed).";

}  // namespace

KeystrokeSink::KeystrokeSink(CoreContext& context, InjectorSource injector)
    : context_(context),
      injector_(std::move(injector)),
      settings_{std::string(kDefaultKeyFields), 1, 1} {}

void KeystrokeSink::LoadSettings(const SettingsStore& settings) {
  KeystrokeSettings loaded;
  loaded.fields = settings.Read(keys::kKeyFields);
  loaded.key_delay = TruncatedValue(settings.Read(keys::kKeyDelay));
  loaded.check_caps = TruncatedValue(settings.Read(keys::kCheckCaps));
  SetSettings(std::move(loaded));
}

KeystrokeSettings KeystrokeSink::Settings() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return settings_;
}

void KeystrokeSink::SetSettings(KeystrokeSettings settings) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings_ = std::move(settings);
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

void KeystrokeSink::Send(const BarcodeRecord& record) {
  KeyInjector* injector = injector_ ? injector_() : nullptr;
  UiPort& ui = context_.Ui();
  if (injector == nullptr) {
    if (!no_display_reported_.exchange(true)) ui.StatusLog(kNoDisplayLine);
    return;
  }
  if (ui.IsOwnWindow(injector->ForegroundWindow())) return;
  const KeystrokeSettings settings = Settings();
  TypeKeys(KeystrokeText(settings.fields, record), settings.key_delay, settings.check_caps,
           *injector, ui);
}

}  // namespace vnt
