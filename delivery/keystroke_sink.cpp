/*
 * Delivers a barcode as keystrokes. Send first checks that an injector exists and that the window
 * in front is not the program's own, then fills the settings' template with the record and hands
 * it to TypeKeys. NotReady runs the same two checks without typing and returns the matching status
 * line, or an empty string. Settings sit behind a mutex and are copied whole, so a running Send
 * never sees a half-replaced set.
 */
#include "delivery/keystroke_sink.h"

#include "core/settings_keys.h"
#include "core/settings_store.h"
#include <algorithm>

#include "core/core_context.h"
#include "delivery/field_template.h"
#include "delivery/key_injector.h"
#include "delivery/key_sender.h"

namespace vnt {
namespace {

constexpr std::string_view kNoDisplayLine =
    "Keystrokes not sent: no X display is available (an X11 session is needed).";
constexpr std::string_view kOwnWindowLine =
    "Keystrokes not sent: the program's own window has the keyboard focus.";

}  // namespace

std::string KeystrokeSink::NotReady() {
  // An empty InjectorSource and one that returns nullptr are both reported as no display.
  KeyInjector* injector = injector_ ? injector_() : nullptr;
  if (injector == nullptr) return std::string(kNoDisplayLine);
  if (context_.Ui().IsOwnWindow(injector->ForegroundWindow())) return std::string(kOwnWindowLine);
  return {};
}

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
      // Each syntax character is wrapped in braces, so "a+b" becomes "a{+}b".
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
      case '\0':
        break;
      default:
        out += c;
    }
  }
}

std::string KeystrokeText(std::string_view fields, const BarcodeRecord& record) {
  return JoinSegments(SubstituteFields(fields, record), EncodeKeyValue);
}

SinkOutcome KeystrokeSink::Send(const BarcodeRecord& record) {
  KeyInjector* injector = injector_ ? injector_() : nullptr;
  UiPort& ui = context_.Ui();
  if (injector == nullptr) {
    ui.StatusLog(kNoDisplayLine);
    return SinkOutcome::kFailed;
  }
  if (ui.IsOwnWindow(injector->ForegroundWindow())) {
    ui.StatusLog(kOwnWindowLine);
    return SinkOutcome::kFailed;
  }
  // One copy is taken per barcode, so the template, delay and Caps Lock setting stay consistent
  // while it is typed.
  const KeystrokeSettings settings = Settings();
  TypeKeys(KeystrokeText(settings.fields, record), settings.key_delay, settings.check_caps,
           *injector, ui);
  // Zero bytes are counted in the raw barcode because EncodeKeyValue dropped them silently, so
  // "A\0B" types "AB" and logs one left-out byte.
  const size_t zeros = std::count(record.barcode.begin(), record.barcode.end(), '\0');
  if (zeros > 0) {
    ui.StatusLog("Keystrokes: " + std::to_string(zeros) +
                 " zero byte(s) of the barcode cannot be typed and were left out.");
  }
  return SinkOutcome::kDelivered;
}

}  // namespace vnt
