/*
 * Copies the three sink-mode keys from the settings file into the shared atomic switches, one file
 * read per key.
 */
#include "core/sink_switches.h"

#include "core/settings_store.h"

namespace vnt {

void LoadDeliverySwitches(const SettingsStore& settings, DeliverySwitches& switches) {
  switches.file.store(settings.Read(keys::kMultiFileMode));
  switches.keystroke.store(settings.Read(keys::kMultiKeybMode));
  switches.database.store(settings.Read(keys::kMultiOdbcMode));
}

}  // namespace vnt
