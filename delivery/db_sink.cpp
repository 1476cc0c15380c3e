#include "delivery/db_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/core_context.h"
#include "db/connection_string.h"
#include "db/db_link.h"
#include "delivery/delivery_switches.h"
#include "delivery/field_template.h"
#include "platform/dynlib.h"
#include "resources/ascii_text.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

constexpr const char* kDisabled = "ODBC Mode temporarly disabled because of an error.";

// One dead-letter field: backslash, tab, CR, LF and NUL written as \\ \t \r \n \0, so that
// every row stays one line of tab-separated fields.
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
      case '\0':
        line += "\\0";
        break;
      default:
        line += c;
    }
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Appends one row: time, reason, statement, then the five values; CR LF ends it. Written
// before any message box, so the row is safe while the worker waits for the user. The file
// may hold what a driver said about the connection, so a new one is private to the user
// (an existing one keeps the permissions its owner gave it), and passwords are masked. Only
// a regular file is written: a FIFO or a device in its place could block or swallow rows.
bool KeepInDeadLetterFile(const BarcodeRecord& record, std::string_view reason,
                          std::string_view statement) {
  LocalTime t = Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::string line = stamp;
  line += '\t';
  AppendField(line, MaskPasswords(reason));
  line += '\t';
  AppendField(line, statement);
  for (std::string_view value : record.Values()) {
    line += '\t';
    AppendField(line, value);
  }
  line += "\r\n";
  int fd = ::open(DeadLetterFilePath().c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAll(fd, line);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// The status line that says where the row went.
void TellWhereTheRowWent(UiPort& ui, bool kept) {
  const std::string path = DeadLetterFilePath();
  ui.StatusLog(kept ? "Row kept in " + path
                    : "Can't write file " + path + ": the barcode stays in the scanner.");
}

// The messages of a failure that switches the sink off: the headline and the statement as
// status lines, the same in a box with where the connection file is, then the switch-off
// line.
void ReportStatementFailure(UiPort& ui, const std::string& headline, const std::string& shown) {
  ui.StatusLog(headline);
  ui.StatusLog(shown);
  ui.MessageBox(headline + "\r\n" + shown + "\r\n\r\n" + kDisabled +
                    "\r\nCheck ODBC conn file named ODBCCON.TXT located in:\r\n" +
                    DataDirectory(),
                Msg(4452, "Error Report"), kMbOk | kMbSystemModal);
  ui.StatusLog(kDisabled);
}

// Whether a diagnostic ("(state)text") says the driver lacks a function or a feature.
bool NotSupported(std::string_view diagnostic) {
  return diagnostic.starts_with("(IM001)") || diagnostic.starts_with("(HYC00)");
}

}  // namespace

std::string DeadLetterFilePath() {
  return DataDirectory() + "ODBCFAIL.TXT";
}

ParameterizedSql BuildDbStatement(std::string_view statement_template, const LocalTime& now,
                                  bool double_quoted_strings) {
  // The last VALUES of the upper-cased template splits it; the head ends with its "V".
  size_t p = UpperAscii(statement_template).rfind("VALUES");
  size_t split = p == std::string::npos ? 0 : p + 1;
  std::vector<SqlTemplatePiece> pieces;
  pieces.push_back({-1, std::string(statement_template.substr(0, split))});
  // The tail's own text is upper-cased and its tokens expanded; its fields stay places.
  FieldTemplate tail(statement_template.substr(split));
  for (const FieldTemplate::Part& part : tail.parts()) {
    if (part.field >= 0) {
      pieces.push_back({part.field, ""});
    } else {
      pieces.push_back({-1, ExpandBraceTokens(part.text, now)});
    }
  }
  return ParameterizeSql(pieces, double_quoted_strings);
}

std::optional<std::vector<std::string>> DbStatementValues(const ParameterizedSql& statement,
                                                          const BarcodeRecord& record,
                                                          std::string* reason) {
  const auto fields = record.Values();
  std::vector<std::string> values;
  values.reserve(statement.parameters.size());
  for (const SqlParameter& parameter : statement.parameters) {
    std::string value = ParameterValue(parameter, fields);
    if (!parameter.quoted && !IsPlainNumber(value)) {
      if (reason) {
        *reason = "value \"" + value +
                  "\" refused: the value stands outside quotes and is "
                  "not a plain number";
      }
      return std::nullopt;
    }
    values.push_back(std::move(value));
  }
  return values;
}

DbSink::DbSink(CoreContext& context, DbLink& link) : context_(context), link_(link) {}

ParameterizedSql DbSink::Statement(const std::string& statement_template,
                                   bool double_quoted_strings) {
  std::lock_guard lock(statement_mutex_);
  if (cached_ && cached_->statement_template == statement_template &&
      cached_->double_quoted_strings == double_quoted_strings) {
    return cached_->sql;
  }
  // A template with a brace (a date token, perhaps) is built for every row: its text may
  // change with the time. Tokens are read from the template's own text only, so without a
  // brace there the statement never changes.
  ParameterizedSql sql = BuildDbStatement(statement_template, Now(), double_quoted_strings);
  if (statement_template.find('{') == std::string::npos) {
    cached_ = CachedStatement{statement_template, double_quoted_strings, sql};
  } else {
    cached_.reset();
  }
  return sql;
}

SinkOutcome DbSink::Store(const BarcodeRecord& record) {
  DbLink& link = link_;
  UiPort& ui = context_.Ui();
  switched_off_by_failure_.store(false);
  const std::string connection_string = link.ConnectionString();
  const std::string statement_template = link.StatementTemplate();

  enum class Outcome {
    kConnectFailed,
    kTemplateUnusable,
    kRefused,
    kPrepareFailed,
    kBindFailed,
    kStatementFailed,
  } outcome;
  ParameterizedSql statement;
  std::string reason;  // kTemplateUnusable, kRefused
  std::string diagnostic;
  {
    // Connect, prepare and execute as one step of the layer; its own error boxes appear
    // when the session ends, before the messages below.
    DbLink::Session session(link);
    auto take_diagnostic = [&] {
      diagnostic = link.DriverDiagnosticText();
      link.ReportDbError(diagnostic);
    };
    if (!link.IsConnected() && link.OpenConnection(connection_string) != kDbSuccess) {
      take_diagnostic();
      statement = Statement(statement_template, false);
      outcome = Outcome::kConnectFailed;
    } else {
      statement = Statement(statement_template, link.DoubleQuotedStrings());
      std::optional<std::vector<std::string>> values;
      if (!statement.problem.empty()) {
        reason = statement.problem;
        outcome = Outcome::kTemplateUnusable;
      } else if (!(values = DbStatementValues(statement, record, &reason))) {
        outcome = Outcome::kRefused;
      } else if (DbResult rc = link.PrepareStatement(statement.text);
                 rc != kDbSuccess && rc != kDbSuccessWithInfo) {
        take_diagnostic();
        outcome = Outcome::kPrepareFailed;
      } else if (int markers = link.PreparedParameterCount();
                 markers >= 0 && static_cast<size_t>(markers) != values->size()) {
        reason = "the driver counts " + std::to_string(markers) +
                 " parameter markers in the statement, its fields make " +
                 std::to_string(values->size()) + " (does the template hold a \"?\" of its own?)";
        outcome = Outcome::kTemplateUnusable;
      } else {
        DbLink::PreparedRun run = link.ExecutePrepared(*values);
        if (!run.refused.empty()) {
          reason = run.refused;
          outcome = Outcome::kRefused;
        } else if (run.status == kDbSuccess || run.status == kDbSuccessWithInfo) {
          return SinkOutcome::kDelivered;
        } else {
          take_diagnostic();
          outcome = run.bind_failed ? Outcome::kBindFailed : Outcome::kStatementFailed;
        }
      }
    }
  }

  const std::string& shown = outcome == Outcome::kTemplateUnusable || statement.text.empty()
                                 ? statement_template
                                 : statement.text;
  bool kept = false;
  switch (outcome) {
    case Outcome::kConnectFailed: {
      const std::string failed =
          "Connection to ODBC source " + MaskPasswords(connection_string) + " failed!";
      kept = KeepInDeadLetterFile(record, failed + " " + diagnostic, shown);
      ui.StatusLog(failed);
      ui.MessageBox(failed + "\r\n" + kDisabled, Msg(4452, "Error Report"), kMbOk | kMbSystemModal);
      ui.StatusLog(kDisabled);
      break;
    }
    case Outcome::kRefused:
      // A data problem of this row alone: the row is kept and the sink stays on.
      kept = KeepInDeadLetterFile(record, reason, shown);
      ui.StatusLog("ODBC row not stored: " + reason);
      TellWhereTheRowWent(ui, kept);
      return kept ? SinkOutcome::kKept : SinkOutcome::kFailed;
    case Outcome::kTemplateUnusable: {
      const std::string headline = "SQL Statement template cannot take the values: " + reason;
      kept = KeepInDeadLetterFile(record, headline, shown);
      ReportStatementFailure(ui, headline, shown);
      break;
    }
    case Outcome::kPrepareFailed:
    case Outcome::kBindFailed:
    case Outcome::kStatementFailed: {
      // A driver without prepared statements or parameters says so by its state; the
      // statement is never sent another way, with the values in its text.
      std::string headline = "SQL Statement failed:";
      if (NotSupported(diagnostic)) {
        headline = outcome == Outcome::kBindFailed
                       ? "The ODBC driver cannot bind values to a statement's parameters:"
                       : "The ODBC driver cannot prepare statements:";
      }
      kept = KeepInDeadLetterFile(record, headline + " " + diagnostic, shown);
      ReportStatementFailure(ui, headline, shown);
      break;
    }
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
  const std::string statement_template = link_.StatementTemplate();
  ParameterizedSql statement = Statement(statement_template, link_.DoubleQuotedStrings());
  const bool kept =
      KeepInDeadLetterFile(record, std::string("not attempted: ") + kDisabled,
                           statement.problem.empty() ? statement.text : statement_template);
  TellWhereTheRowWent(context_.Ui(), kept);
  return kept ? SinkOutcome::kKept : SinkOutcome::kFailed;
}

void DbSink::ResetFailure() {
  switched_off_by_failure_.store(false);
}

}  // namespace vnt
