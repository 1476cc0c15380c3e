#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sink_outcome.h"
#include "db/sql_parameters.h"
#include "delivery/barcode_record.h"
#include "platform/clock.h"

namespace vnt {

class CoreContext;
class DbLink;

// The database sink: one row per barcode through the statement template of the connection
// file, over the one connection of the database layer (opened on first use and kept).
//
// Only the template's text after its last VALUES is filled in: its own text is upper-cased
// and token-expanded, the column list before it is left alone. Values never enter the SQL
// text: each quoted field becomes a parameter marker of a prepared statement (prepared once
// per connection and statement text) and each row binds the barcode's values to the
// markers with their lengths, so a value arrives byte for byte, whatever quotes,
// backslashes or NUL bytes it holds. A field outside quotes takes only a plain number.
//
// A failed connect, a statement the driver cannot prepare or bind, a failed statement and a
// template whose fields cannot be placed show their messages and turn the in-memory
// database switch off. No row is lost silently: a refused or failed row, and every row
// skipped because the sink switched itself off, is appended to the dead-letter file
// ODBCFAIL.TXT in the program directory (created private to the user, passwords masked),
// and the status list says so.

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
  // The statement for the template, built once while neither the template nor the server's
  // reading of "..." changes (and, for a template with date tokens, the time).
  ParameterizedSql Statement(const std::string& statement_template, bool double_quoted_strings);

  CoreContext& context_;
  DbLink& link_;
  // Set when the sink turned its own switch off; rows skipped afterwards are dead-lettered.
  std::atomic<bool> switched_off_by_failure_{false};

  std::mutex statement_mutex_;
  struct CachedStatement {
    std::string statement_template;
    bool double_quoted_strings = false;
    ParameterizedSql sql;
  };
  std::optional<CachedStatement> cached_;
};

// DataDirectory() + "ODBCFAIL.TXT", beside ODBCCON.TXT.
std::string DeadLetterFilePath();

// The statement for a template: the SQL text with its markers and what each marker takes
// (`problem` says why the template cannot take its fields, if it cannot).
// double_quoted_strings describes the connected server (DbLink::DoubleQuotedStrings).
ParameterizedSql BuildDbStatement(std::string_view statement_template, const LocalTime& now,
                                  bool double_quoted_strings);

// The values of one record for the statement's markers, in order; nullopt when a value may
// not stand where the template puts it (a field outside quotes that is not a plain
// number), with the reason.
std::optional<std::vector<std::string>> DbStatementValues(const ParameterizedSql& statement,
                                                          const BarcodeRecord& record,
                                                          std::string* reason);

}  // namespace vnt
