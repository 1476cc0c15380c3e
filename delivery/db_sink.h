#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "core/sink_outcome.h"
#include "delivery/barcode_record.h"
#include "platform/clock.h"

namespace vnt {

class CoreContext;
class DbLink;

// The database sink: one row per barcode through the statement template of the connection
// file, over the one connection of the database layer (opened on first use and kept).
//
// Only the template's text after its last VALUES is filled in, upper-cased and
// token-expanded; the column list before it is left alone. A value never ends a literal or
// starts SQL: inside '...' its quotes are doubled (and backslashes, where the server reads
// them as escapes); outside quotes only a plain number is taken and any other value refuses
// the row. Values keep their letter case and braces.
//
// A failed connect or statement shows its messages and turns the in-memory database
// switch off. No row is lost silently: a refused or failed row, and every row skipped
// because the sink switched itself off, is appended to the dead-letter file ODBCFAIL.TXT
// in the program directory, and the status list says so.

class DbSink {
 public:
  // The sink's switch is the context's `switches.database`.
  DbSink(CoreContext& context, DbLink& link);
  DbSink(const DbSink&) = delete;
  DbSink& operator=(const DbSink&) = delete;

  // Runs on the scanner worker for every record while the database switch is 1.
  // kDelivered: stored; kKept: in the dead-letter file; kFailed: neither.
  SinkOutcome Store(const BarcodeRecord& record);
  // Call for every record that the delivery did not hand to the sink (switch not 1): while
  // the switch is off because the sink turned it off after a failure in this run, the row
  // goes to the dead-letter file (kKept, or kFailed when it cannot be written); otherwise
  // there is nothing to keep (kDelivered).
  SinkOutcome KeepSkippedRow(const BarcodeRecord& record);
  // The user changed the switch (settings dialog): rows skipped from now on are not
  // failures.
  void ResetFailure();

 private:
  CoreContext& context_;
  DbLink& link_;
  // Set when the sink turned its own switch off; rows skipped afterwards are dead-lettered.
  std::atomic<bool> switched_off_by_failure_{false};
};

// DataDirectory() + "ODBCFAIL.TXT", beside ODBCCON.TXT.
std::string DeadLetterFilePath();

// The statement for one record. backslash_escapes and double_quoted_strings describe the
// connected server (DbLink::BackslashEscapes, DbLink::DoubleQuotedStrings). `text` is empty when a
// value may not stand where the template puts it; `reason` then says why. `plain` is the statement
// with the values inserted as they are (what the dead-letter file shows for a refused row).
struct DbStatement {
  std::optional<std::string> text;
  std::string reason;
  std::string plain;
};
DbStatement BuildDbStatement(std::string_view statement_template, const BarcodeRecord& record,
                             bool backslash_escapes, const LocalTime& now,
                             bool double_quoted_strings = false);

}  // namespace vnt
