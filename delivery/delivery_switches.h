#pragma once

#include <functional>

#include "core/sink_switches.h"
#include "delivery/barcode_record.h"

namespace vnt {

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
