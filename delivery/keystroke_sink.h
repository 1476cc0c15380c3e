#pragma once

#include <string>
#include <string_view>

#include "delivery/barcode_record.h"

namespace vnt {

class SettingsStore;

// The keystroke sink's settings, read at start-up and after the keystroke setup dialog.
struct KeystrokeSettings {
  std::string fields;  // KEYFIELDS: the key-language template
  int key_delay = 1;   // KEYDELAY, milliseconds after every key
  int check_caps = 1;  // CHECKCAPS: 1 neutralises Caps Lock while typing
};

// Reads KEYFIELDS, KEYDELAY and CHECKCAPS and makes them the sink's settings.
void LoadKeystrokeSettings(const SettingsStore& settings);
// The settings in use (a whole copy; the settings dialog may replace them at any time).
KeystrokeSettings CurrentKeystrokeSettings();
void SetKeystrokeSettings(KeystrokeSettings settings);

// Writes a barcode value so that the key language types it exactly as scanned: each
// character the language reads as syntax ("+^%(){}") in its braced form, "{+}".
void EncodeKeyValue(std::string_view value, std::string& out);

// The text handed to the key language: the template with the field names replaced by the
// record's values, each value encoded by EncodeKeyValue. The template's own text keeps
// its meaning ("{ENTER}", "+").
std::string KeystrokeText(std::string_view fields, const BarcodeRecord& record);

// The sink: types one barcode into the window in front, unless that window is the
// program's own main dialog. Without an X display it says so once in the status list
// and types nothing.
void SendKeystrokes(const BarcodeRecord& record);
void SendKeystrokes(std::string_view barcode, std::string_view code_type,
                    std::string_view time_stamp, std::string_view system_time,
                    std::string_view scanner_id);

}  // namespace vnt
