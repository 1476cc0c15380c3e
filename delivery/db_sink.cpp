#include "delivery/db_sink.h"

#include <atomic>
#include <cstdio>

#include "core/core_context.h"
#include "db/db_link.h"
#include "db/sql_text_scanner.h"
#include "delivery/delivery_switches.h"
#include "delivery/field_template.h"
#include "platform/dynlib.h"
#include "resources/message_catalogue.h"
#include "resources/ascii_text.h"

namespace vnt {
namespace {

constexpr const char* kDisabled = "ODBC Mode temporarly disabled because of an error.";

// One dead-letter field: backslash, tab, CR and LF written as \\ \t \r \n, so that every
// row stays one line of tab-separated fields.
void AppendField(std::string& line, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      default:
        line += c;
    }
  }
}

// Appends one row: time, reason, statement, then the five values; CR LF ends it. Written
// before any message box, so the row is safe while the worker waits for the user.
bool KeepInDeadLetterFile(const BarcodeRecord& record, std::string_view reason,
                          std::string_view statement) {
  LocalTime t = Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::string line = stamp;
  line += '\t';
  AppendField(line, reason);
  line += '\t';
  AppendField(line, statement);
  for (std::string_view value : record.Values()) {
    line += '\t';
    AppendField(line, value);
  }
  line += "\r\n";
  FILE* file = std::fopen(DeadLetterFilePath().c_str(), "ab");
  bool ok = file && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  return ok;
}

// The status line that says where the row went.
void TellWhereTheRowWent(UiPort& ui, bool kept) {
  const std::string path = DeadLetterFilePath();
  ui.StatusLog(kept ? "Row kept in " + path : "Can't write file " + path + ": the barcode stays in the scanner.");
}

}  // namespace

std::string DeadLetterFilePath() {
  return DataDirectory() + "ODBCFAIL.TXT";
}

DbStatement BuildDbStatement(std::string_view statement_template, const BarcodeRecord& record,
                             bool backslash_escapes, const LocalTime& now,
                             bool double_quoted_strings) {
  // The last VALUES of the upper-cased template splits it; the head ends with its "V".
  size_t p = UpperAscii(statement_template).rfind("VALUES");
  size_t split = p == std::string::npos ? 0 : p + 1;
  std::string_view head = statement_template.substr(0, split);
  TemplateSegments tail = SubstituteFields(statement_template.substr(split), record);
  ExpandBraceTokens(tail, now);

  DbStatement result;
  result.plain = std::string(head) + JoinSegments(tail);
  SqlTextScanner scanner(backslash_escapes, double_quoted_strings);
  scanner.Feed(head);
  std::string text(head);
  for (const TemplateSegment& segment : tail) {
    if (segment.kind == SegmentKind::kTemplateText) {
      text += segment.text;
      scanner.Feed(segment.text);
      continue;
    }
    std::string why;
    std::optional<std::string> encoded = scanner.EncodeValue(segment.text, &why);
    if (!encoded) {
      result.reason = "value \"" + segment.text + "\" refused: " + why;
      return result;
    }
    text += *encoded;
    scanner.Feed(*encoded);
  }
  result.text = std::move(text);
  return result;
}

DbSink::DbSink(CoreContext& context, DbLink& link) : context_(context), link_(link) {}

SinkOutcome DbSink::Store(const BarcodeRecord& record) {
  DbLink& link = link_;
  UiPort& ui = context_.Ui();
  switched_off_by_failure_.store(false);
  const std::string connection_string = link.ConnectionString();
  const std::string statement_template = link.StatementTemplate();
  const LocalTime now = Now();

  enum class Outcome { kStored, kConnectFailed, kRefused, kStatementFailed } outcome;
  DbStatement statement;
  std::string diagnostic;
  {
    // Connect, build and execute as one step of the layer; its own error boxes appear when
    // the session ends, before the messages below.
    DbLink::Session session(link);
    if (!link.IsConnected() && link.OpenConnection(connection_string) != kDbSuccess) {
      diagnostic = link.DriverDiagnosticText();
      link.ReportDbError(diagnostic);
      statement = BuildDbStatement(statement_template, record, false, now);
      outcome = Outcome::kConnectFailed;
    } else {
      statement = BuildDbStatement(statement_template, record, link.BackslashEscapes(), now,
                                   link.DoubleQuotedStrings());
      if (!statement.text) {
        outcome = Outcome::kRefused;
      } else {
        DbResult rc = link.ExecuteStatement(*statement.text);
        if (rc == kDbSuccess || rc == kDbSuccessWithInfo) return SinkOutcome::kDelivered;
        diagnostic = link.DriverDiagnosticText();
        link.ReportDbError(diagnostic);
        outcome = Outcome::kStatementFailed;
      }
    }
  }

  const std::string caption = Msg(4452, "Error Report");
  const std::string& shown = statement.text ? *statement.text : statement.plain;
  bool kept = false;
  switch (outcome) {
    case Outcome::kConnectFailed: {
      const std::string failed = "Connection to ODBC source " + connection_string + " failed!";
      kept = KeepInDeadLetterFile(record, failed + " " + diagnostic, shown);
      ui.StatusLog(failed);
      ui.MessageBox(failed + "\r\n" + kDisabled, caption, kMbOk | kMbSystemModal);
      ui.StatusLog(kDisabled);
      break;
    }
    case Outcome::kRefused:
      // A data problem of this row alone: the row is kept and the sink stays on.
      kept = KeepInDeadLetterFile(record, statement.reason, shown);
      ui.StatusLog("ODBC row not stored: " + statement.reason);
      TellWhereTheRowWent(ui, kept);
      return kept ? SinkOutcome::kKept : SinkOutcome::kFailed;
    case Outcome::kStatementFailed:
      kept = KeepInDeadLetterFile(record, "SQL Statement failed: " + diagnostic, shown);
      ui.StatusLog("SQL Statement failed:");
      ui.StatusLog(shown);
      ui.MessageBox("SQL Statement failed:\r\n" + shown + "\r\n\r\n" + kDisabled +
                          "\r\nCheck ODBC conn file named ODBCCON.TXT located in:\r\n" +
                          DataDirectory(),
                      caption, kMbOk | kMbSystemModal);
      ui.StatusLog(kDisabled);
      break;
    case Outcome::kStored:
      return SinkOutcome::kDelivered;
  }
  context_.switches.database.store(0);
  switched_off_by_failure_.store(true);
  TellWhereTheRowWent(ui, kept);
  return kept ? SinkOutcome::kKept : SinkOutcome::kFailed;
}

SinkOutcome DbSink::KeepSkippedRow(const BarcodeRecord& record) {
  if (!switched_off_by_failure_.load() || context_.switches.database.load() == 1) {
    return SinkOutcome::kDelivered;
  }
  DbStatement statement = BuildDbStatement(link_.StatementTemplate(), record,
                                           link_.BackslashEscapes(), Now(),
                                           link_.DoubleQuotedStrings());
  const bool kept =
      KeepInDeadLetterFile(record, std::string("not attempted: ") + kDisabled,
                           statement.text ? *statement.text : statement.plain);
  TellWhereTheRowWent(context_.Ui(), kept);
  return kept ? SinkOutcome::kKept : SinkOutcome::kFailed;
}

void DbSink::ResetFailure() {
  switched_off_by_failure_.store(false);
}

}  // namespace vnt
