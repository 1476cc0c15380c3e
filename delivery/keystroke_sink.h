#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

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
// character the language reads as syntax ("+^%(){}") in its braced form, "{+}".
void EncodeKeyValue(std::string_view value, std::string& out);

// The text handed to the key language: the template with the field names replaced by the
// record's values, each value encoded by EncodeKeyValue. The template's own text keeps
// its meaning ("{ENTER}", "+").
std::string KeystrokeText(std::string_view fields, const BarcodeRecord& record);

// The sink: types one barcode into the window in front, unless that window is the
// program's own main dialog. Without an X display it says so once in the status list and
// types nothing.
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

  void Send(const BarcodeRecord& record);

 private:
  CoreContext& context_;
  InjectorSource injector_;
  mutable std::mutex settings_mutex_;
  KeystrokeSettings settings_;
  std::atomic<bool> no_display_reported_{false};
};

}  // namespace vnt
