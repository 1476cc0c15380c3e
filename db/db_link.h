#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

class CoreContext;

// An ODBC return code as the driver manager gives it (DbResult), kept as its own type so
// that no includer of this header sees the ODBC headers.
using DbResult = short;
inline constexpr DbResult kDbSuccess = 0;
inline constexpr DbResult kDbSuccessWithInfo = 1;
inline constexpr DbResult kDbNoData = 100;
inline constexpr DbResult kDbError = -1;
inline constexpr DbResult kDbInvalidHandle = -2;

// The program's one database connection through the ODBC driver manager: one environment,
// one connection and two statement handles. Every statement runs on hstmt_1; hstmt_2 is
// allocated and released with it and otherwise unused.
//
// The database sink's rows run as a prepared statement: PrepareStatement once per
// connection and statement text, then ExecutePrepared per row, which binds every value to
// its marker with its length (values may hold any byte, NUL included).
//
// Timeouts: a connection gets the login timeout (ODBC_LOGIN_TIMEOUT, default 10 s) and
// statements the query timeout (ODBC_QUERY_TIMEOUT, default 30 s) as ODBC attributes; for
// drivers that do not honour those, their own keywords are added to the connection string
// unless it names them already (MariaDB and MySQL: CONN_TIMEOUT, and READ_TIMEOUT and
// WRITE_TIMEOUT 5 s longer than the query timeout; SQLite: TIMEOUT, its wait for a locked
// database, which it takes twice, so half the query timeout); on servers of the MySQL family the
// session's lock-wait and statement time limits are set to the query timeout too, so that the
// server itself gives up on a statement it holds up. So a server that takes the connection and
// never answers becomes a reported failure.
//
// Passwords are never shown: the connection strings and driver messages that the layer
// reports, and DriverDiagnosticText, have every PWD=/PASSWORD= value masked (MaskPasswords).
//
// Results are the 16-bit ODBC return codes (0 SQL_SUCCESS, 1 SQL_SUCCESS_WITH_INFO, 100
// SQL_NO_DATA, -1 SQL_ERROR, -2 SQL_INVALID_HANDLE). Failure messages go through
// ReportDbError, which shows a message box titled "Error!" in mode "MsgBox" and stays
// silent in mode "NONE".
//
// Both the scanner worker (database sink) and the user-interface thread (wizard, shutdown)
// use the layer, so every operation holds one mutex. Message boxes are shown only after
// the mutex is released: a box raised on the worker may need the user-interface thread,
// which may itself be waiting to enter the layer. A caller that needs several operations
// as one step (the sink: connect if needed, execute, fetch the diagnostic) holds a
// Session across them; its boxes appear when the outermost Session ends.
class DbLink {
 public:
  static constexpr size_t kMaxTextLength = 2047;  // ConnectionString, StatementTemplate

  // Holds the layer for a sequence of operations (recursive: operations inside take it
  // again). Reports queued meanwhile are shown when the outermost Session ends.
  class Session {
   public:
    explicit Session(DbLink& link);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    DbLink& link_;
  };

  explicit DbLink(CoreContext& context) : context_(context) {}
  ~DbLink();
  DbLink(const DbLink&) = delete;
  DbLink& operator=(const DbLink&) = delete;

  // "MsgBox" or "NONE"; an empty mode counts as "MsgBox" from the next connect on.
  void SetDbErrorMode(std::string_view mode);
  std::string ErrorMode() const;
  // Shows text in a system-modal box titled "Error!" unless the mode is "NONE".
  void ReportDbError(std::string_view text);

  // Allocates the environment (ODBC 3 behaviour) when there is none; 0 when one exists
  // afterwards.
  DbResult PrepareEnvironment();
  // Connects with the full connection string and allocates both statement handles.
  // An open connection is closed first. A failed step releases the connection and
  // statement handles it allocated; the driver's diagnostic is kept for
  // ReportDriverDiagnostic.
  DbResult OpenConnection(std::string_view connection_string);
  // Releases everything, environment included; 0 on a never-opened layer.
  DbResult CloseConnection();
  // Closes any cursor left by the previous statement, unbinds, resets parameters, then
  // runs text on hstmt_1. Returns the execution's status unchanged. A reset step that
  // fails is reported and tried once more; failing again, its status is returned and the
  // text does not run.
  DbResult ExecuteStatement(std::string_view text);

  // Prepares sql on hstmt_1 and asks the driver what each marker takes. The same text on
  // the same connection is prepared once; a new connection, another text or a statement run
  // by ExecuteStatement in between prepares it again. 0 or 1 when it is ready.
  DbResult PrepareStatement(std::string_view sql);
  // The number of markers of the prepared statement as the driver counts them; -1 when the
  // driver cannot tell.
  int PreparedParameterCount() const;

  struct PreparedRun {
    DbResult status = kDbError;
    // Not empty: a value cannot be stored as bound and nothing ran (a data problem of this
    // row); the text says why.
    std::string refused;
    // The driver refused a binding (status is its answer); nothing ran.
    bool bind_failed = false;
  };
  // Runs the prepared statement with values[i] bound to marker i + 1, each with its own
  // length. A marker the driver describes as binary takes the value as bytes, any other as
  // characters; a value holding a NUL byte goes as bytes too (character data would end at
  // it), except on PostgreSQL, whose text types cannot hold NUL: such a value is refused.
  PreparedRun ExecutePrepared(std::span<const std::string> values);
  // Reports "(" + SQL state + ")" + message of the first pending diagnostic record.
  void ReportDriverDiagnostic();
  // The same text without reporting it (for callers that keep it, e.g. the dead-letter file).
  std::string DriverDiagnosticText();

  // Descriptions of the installed drivers and names of the configured data sources (user
  // and system), in the driver manager's order. Empty without an environment.
  std::vector<std::string> ListDrivers();
  std::vector<std::string> ListDataSources();

  bool IsConnected() const;
  bool HasConnectionHandle() const;
  // The connected server's product name as the driver reports it ("" when not connected).
  std::string DbmsName() const;
  // Whether the connected server reads "..." as a string literal (the MySQL family).
  bool DoubleQuotedStrings() const;

  // The timeouts in seconds from the settings (0: no limit).
  int LoginTimeout() const;
  int QueryTimeout() const;
  // The connection string the driver gets: `connection_string` with the driver's own
  // timeout keywords added where the driver needs them (see above).
  std::string WithDriverTimeouts(std::string_view connection_string);

  std::string ConnectionString() const;
  std::string StatementTemplate() const;
  // Both refuse (return false, keep the old text) a text longer than kMaxTextLength.
  bool SetConnectionString(std::string_view text);
  bool SetStatementTemplate(std::string_view text);

 private:
  struct Diagnostic {
    std::string state;
    std::string message;
  };

  void Lock();
  void Unlock();
  void QueueReport(std::string_view text);
  Diagnostic FetchDiagnostic(void* env, void* dbc, void* stmt) const;
  Diagnostic CurrentDiagnostic();
  void ReleaseConnectionHandles();
  void LearnServer(int query_timeout);
  std::string DriverNameOf(std::string_view connection_string);

  mutable std::recursive_mutex mutex_;
  int depth_ = 0;
  std::vector<std::string> pending_reports_;

  CoreContext& context_;
  // ODBC handles (SQLHENV, SQLHDBC, SQLHSTMT), null when not allocated.
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  void* hstmt_1_ = nullptr;
  void* hstmt_2_ = nullptr;
  bool connected_ = false;
  std::string error_mode_;
  std::string connection_string_;
  std::string statement_template_;
  std::string dbms_name_;
  bool double_quoted_strings_ = false;
  bool postgres_ = false;
  // The statement prepared on hstmt_1, and the SQL type the driver gave each marker (0:
  // not described).
  bool prepared_ = false;
  std::string prepared_sql_;
  int prepared_parameter_count_ = -1;
  std::vector<short> parameter_types_;
  std::vector<long> bound_lengths_;
  // The diagnostic of a failed connect, taken before its handles were released.
  std::optional<Diagnostic> saved_diagnostic_;
};

}  // namespace vnt
