#include "delivery/delivery_switches.h"

namespace vnt {

void DeliverRecord(const BarcodeRecord& record, const RecordSinks& sinks,
                   const DeliverySwitches& switches) {
  if (switches.file.load() == 1 && sinks.log_file) sinks.log_file(record);
  if (switches.keystroke.load() == 1 && sinks.keystrokes) sinks.keystrokes(record);
  if (switches.database.load() == 1 && sinks.database) sinks.database(record);
}

}  // namespace vnt
