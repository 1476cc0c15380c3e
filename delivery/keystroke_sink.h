#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/sink_outcome.h"
#include "delivery/barcode_record.h"

namespace vnt {

class CoreContext;
class KeyInjector;
class SettingsStore;

// The keystroke sink's settings, read at start-up and after the keystroke setup dialog.
struct KeystrokeSettings {
  std::string fields;  // KEYFIELDS: the key-language template
  int key_delay = 1;   // KEYDELAY, milliseconds after every key
  int check_caps = 1;  // CHECKCAPS: 1 neutralises Caps Lock while typing
};

// Writes a barcode value so that the key language types it exactly as scanned: each
// character the language reads as syntax ("+^%(){}") in its braced form, "{+}". A zero
// byte cannot be typed and is left out.
void EncodeKeyValue(std::string_view value, std::string& out);

// The text handed to the key language: the template with the field names replaced by the
// record's values, each value encoded by EncodeKeyValue. The template's own text keeps
// its meaning ("{ENTER}", "+").
std::string KeystrokeText(std::string_view fields, const BarcodeRecord& record);

// The sink: types one barcode into the window in front, unless that window is the
// program's own main dialog. Without an X display, or with the program's own window in
// front, it says so in the status list, types nothing and answers kFailed, so the barcode
// stays in the scanner.
class KeystrokeSink {
 public:
  // Gives the injector for the display in use, or nullptr when none can be reached now.
  using InjectorSource = std::function<KeyInjector*()>;

  KeystrokeSink(CoreContext& context, InjectorSource injector);
  KeystrokeSink(const KeystrokeSink&) = delete;
  KeystrokeSink& operator=(const KeystrokeSink&) = delete;

  // Reads KEYFIELDS, KEYDELAY and CHECKCAPS and makes them the sink's settings (start-up,
  // and after the keystroke setup dialog).
  void LoadSettings(const SettingsStore& settings);
  // The settings in use (a whole copy; the settings dialog may replace them at any time).
  KeystrokeSettings Settings() const;
  void SetSettings(KeystrokeSettings settings);

  SinkOutcome Send(const BarcodeRecord& record);
  // Why a barcode cannot be typed now (no display, own window in front); empty when it
  // can.
  std::string NotReady();

 private:
  CoreContext& context_;
  InjectorSource injector_;
  mutable std::mutex settings_mutex_;
  KeystrokeSettings settings_;
};

}  // namespace vnt
