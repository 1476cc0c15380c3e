#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/settings_keys.h"
#include "delivery/barcode_record.h"
#include "delivery/field_template.h"

namespace vnt {

class SettingsStore;

// The log-file sink: one line per barcode appended to a file whose folder and name may
// carry date variables (see generic_name.h).
// Defaults as for a settings file without the keys.
struct LogSettings {
  std::string dir = std::string(keys::kLogDir.fallback);        // LOG_DIR, generic folder
  std::string file = std::string(keys::kLogFile.fallback);      // LOG_FILE, generic file name
  std::string fields = std::string(keys::kLogFields.fallback);  // LOG_FIELDS, line template
  // HALTTIMER: "0..." keeps a read's file.
  std::string halt_timer = std::string(keys::kHaltTimer.fallback);

  // HALTTIMER's first character after blanks, tabs and line breaks is "0".
  bool KeepsPathForRead() const {
    const size_t first = halt_timer.find_first_not_of(" \t\r\n");
    return first != std::string::npos && halt_timer[first] == '0';
  }
};

// Reads LOG_DIR, LOG_FILE, LOG_FIELDS and HALTTIMER with their defaults.
LogSettings ReadLogSettings(const SettingsStore& settings);
// Replaces the settings the sink uses (whole, so the worker never sees a torn set). Done at
// start-up and when the file setup dialog closes with OK; takes effect with the next
// computed path.
void SetLogSettings(LogSettings settings);
void LoadLogSettings(const SettingsStore& settings);
std::shared_ptr<const LogSettings> CurrentLogSettings();

// The recompute flag: while it is not 0 every barcode computes the log path anew. The
// download raises it before each read and, after each barcode has passed all sinks, lowers
// it when HALTTIMER begins with "0", so that the whole read goes to the file chosen for its
// first barcode.
void SetLogRecomputeFlag(int32_t value);
int32_t LogRecomputeFlag();
void BeginLogRead();      // flag = 1
void FinishLogBarcode();  // flag = 0 when the settings keep the path for a read

// The full path of the log file last computed, as this system names it; empty at first.
std::string CurrentLogPath();
// Forgets the current path (tests).
void ResetLogPath();

// The line the sink writes for a record, without its line end: the LOG_FIELDS template
// with the record's values, template text upper-cased and brace tokens expanded.
std::string LogLine(const BarcodeRecord& record, const LogSettings& settings);

// The sink. Computes the path when the recompute flag is set, no path is known yet, or
// nothing exists at the current path any more (a path with "*" or "?" exists while a file
// matches it); missing folders are created. Opens the file for appending, writes the line
// and CR LF, closes it. A file that cannot be opened ends the process with "Can't open file
// <path>" and status 1; a write that fails ends it with "Can't write file <path>" and
// status 1, before the scanner could be cleared of a barcode that was not logged.
void WriteLogLine(const BarcodeRecord& record);

}  // namespace vnt
