#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "delivery/barcode_record.h"

namespace vnt {

class SettingsStore;

// The three sink switches. A sink runs when its switch is exactly 1. They are read at
// start-up, changed by the settings dialog on the user-interface thread and read by the
// worker, so each is one atomic integer. The database sink clears its own switch after a
// failure.
struct DeliverySwitches {
  std::atomic<int32_t> file{1};       // MULTI_FILE_MODE
  std::atomic<int32_t> keystroke{0};  // MULTI_KEYB_MODE
  std::atomic<int32_t> database{0};   // MULTI_ODBC_MODE
};

// The process-wide switches.
DeliverySwitches& Switches();

// Reads MULTI_FILE_MODE (default 1), MULTI_KEYB_MODE (0) and MULTI_ODBC_MODE (0).
void LoadDeliverySwitches(const SettingsStore& settings, DeliverySwitches& switches);

// The sinks one record is handed to. An empty function is skipped.
struct RecordSinks {
  std::function<void(const BarcodeRecord&)> log_file;
  std::function<void(const BarcodeRecord&)> keystrokes;
  std::function<void(const BarcodeRecord&)> database;
};

// Delivers one record: the log file, then the keystrokes, then the database, each only
// when its switch is 1. A sink's failure is its own business and does not stop the next.
void DeliverRecord(const BarcodeRecord& record, const RecordSinks& sinks,
                   const DeliverySwitches& switches);

}  // namespace vnt
