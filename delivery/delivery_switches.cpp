#include "delivery/delivery_switches.h"

#include "app/settings_store.h"

namespace vnt {

DeliverySwitches& Switches() {
  static DeliverySwitches switches;
  return switches;
}

void LoadDeliverySwitches(const SettingsStore& settings, DeliverySwitches& switches) {
  switches.file.store(settings.Read(keys::kMultiFileMode));
  switches.keystroke.store(settings.Read(keys::kMultiKeybMode));
  switches.database.store(settings.Read(keys::kMultiOdbcMode));
}

void DeliverRecord(const BarcodeRecord& record, const RecordSinks& sinks,
                   const DeliverySwitches& switches) {
  if (switches.file.load() == 1 && sinks.log_file) sinks.log_file(record);
  if (switches.keystroke.load() == 1 && sinks.keystrokes) sinks.keystrokes(record);
  if (switches.database.load() == 1 && sinks.database) sinks.database(record);
}

}  // namespace vnt
