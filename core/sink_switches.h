#pragma once

#include <atomic>
#include <cstdint>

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

// Reads MULTI_FILE_MODE (default 1), MULTI_KEYB_MODE (0) and MULTI_ODBC_MODE (0).
void LoadDeliverySwitches(const SettingsStore& settings, DeliverySwitches& switches);

}  // namespace vnt
