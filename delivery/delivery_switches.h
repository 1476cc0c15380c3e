#pragma once

#include <functional>

#include "core/sink_outcome.h"
#include "core/sink_switches.h"
#include "delivery/barcode_record.h"

namespace vnt {

// The sinks one record is handed to, each answering what it did. An empty function is
// skipped.
struct RecordSinks {
  using Sink = std::function<SinkOutcome(const BarcodeRecord&)>;
  Sink log_file;
  Sink keystrokes;
  Sink database;
};

// Delivers one record: the log file, then the keystrokes, then the database, each only
// when its switch is 1. A sink's failure does not stop the next; the answer is the worst
// outcome of the sinks that ran.
SinkOutcome DeliverRecord(const BarcodeRecord& record, const RecordSinks& sinks,
                          const DeliverySwitches& switches);

}  // namespace vnt
