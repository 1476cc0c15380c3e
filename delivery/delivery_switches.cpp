/*
 * Hands a record to each sink whose switch reads 1, in a fixed order, and folds their answers with
 * Worse. Starting from kDelivered, a run in which no sink is called counts as delivered.
 */
#include "delivery/delivery_switches.h"

namespace vnt {

SinkOutcome DeliverRecord(const BarcodeRecord& record, const RecordSinks& sinks,
                          const DeliverySwitches& switches) {
  SinkOutcome worst = SinkOutcome::kDelivered;
  if (switches.file.load() == 1 && sinks.log_file) worst = Worse(worst, sinks.log_file(record));
  if (switches.keystroke.load() == 1 && sinks.keystrokes) {
    worst = Worse(worst, sinks.keystrokes(record));
  }
  if (switches.database.load() == 1 && sinks.database) worst = Worse(worst, sinks.database(record));
  return worst;
}

}  // namespace vnt
