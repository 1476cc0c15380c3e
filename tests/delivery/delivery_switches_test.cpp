/*
 * Checks DeliverRecord, which calls the file, keystroke and database sinks in that order, each
 * only when its switch is exactly 1, and returns the worst outcome among the sinks that ran. Each
 * sink appends its letter and the barcode to a shared string, so the order of calls can be
 * compared. The last test checks that LoadDeliverySwitches reads the three switches from the
 * settings file and falls back to defaults when the file is missing.
 */
#include "delivery/delivery_switches.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings_store.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

struct SwitchCase {
  const char* name;
  int file, keystroke, database;
  std::string expected;
  // From the rows, kFailed outranks kKept and kKept outranks kDelivered; with no sink run, as in
  // OtherValuesAreOff, the result is kDelivered.
  SinkOutcome outcome = SinkOutcome::kDelivered;  // worst of the sinks that ran
};

class DeliverRecordTable : public testing::TestWithParam<SwitchCase> {};

TEST_P(DeliverRecordTable, RunsSwitchedSinksInOrder) {
  std::string calls;
  // The file sink delivers, the keystrokes fail, the database keeps the row aside.
  RecordSinks sinks{[&](const BarcodeRecord& r) {
                      calls += "F" + r.barcode;
                      return SinkOutcome::kDelivered;
                    },
                    [&](const BarcodeRecord& r) {
                      calls += "K" + r.barcode;
                      return SinkOutcome::kFailed;
                    },
                    [&](const BarcodeRecord& r) {
                      calls += "D" + r.barcode;
                      return SinkOutcome::kKept;
                    }};
  DeliverySwitches switches;
  switches.file = GetParam().file;
  switches.keystroke = GetParam().keystroke;
  switches.database = GetParam().database;
  EXPECT_EQ(DeliverRecord(BarcodeRecord{"7", "", "", "", ""}, sinks, switches),
            GetParam().outcome);
  EXPECT_EQ(calls, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Switches, DeliverRecordTable,
                         testing::Values(SwitchCase{"AllOn", 1, 1, 1, "F7K7D7", SinkOutcome::kFailed},
                                         SwitchCase{"FileOnly", 1, 0, 0, "F7"},
                                         SwitchCase{"KeysAndDatabase", 0, 1, 1, "K7D7",
                                                    SinkOutcome::kFailed},
                                         SwitchCase{"FileAndDatabase", 1, 0, 1, "F7D7",
                                                    SinkOutcome::kKept},
                                         // A sink runs only when its switch is exactly 1.
                                         SwitchCase{"OtherValuesAreOff", 2, -1, 11, ""}),
                         [](const testing::TestParamInfo<SwitchCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(DeliverySwitches, LoadedFromSettingsWithDefaults) {
  test::TempDir dir;
  SettingsStore store;
  store.SetPath((dir / "vnt.ini").string(), dir.str() + "/");
  // The switches start at values unlike the defaults, so the test shows that loading overwrites
  // each one.
  DeliverySwitches switches;
  switches.file = 0;
  switches.keystroke = 5;
  switches.database = 5;
  LoadDeliverySwitches(store, switches);
  // Without a settings file the file switch defaults to 1 and the other two to 0.
  EXPECT_EQ(switches.file.load(), 1);
  EXPECT_EQ(switches.keystroke.load(), 0);
  EXPECT_EQ(switches.database.load(), 0);

  // MULTI_FILE_MODE, MULTI_KEYB_MODE and MULTI_ODBC_MODE in the VANTREL section set the file,
  // keystroke and database switches.
  test::WriteFile(dir / "vnt.ini",
                  "[VANTREL]\nMULTI_FILE_MODE=0\nMULTI_KEYB_MODE=1\nMULTI_ODBC_MODE=1\n");
  // The same store loads again after the file is written, and the new values replace the earlier
  // ones.
  LoadDeliverySwitches(store, switches);
  EXPECT_EQ(switches.file.load(), 0);
  EXPECT_EQ(switches.keystroke.load(), 1);
  EXPECT_EQ(switches.database.load(), 1);
}

}  // namespace
}  // namespace vnt
