#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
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
  // Whether the connected server reads a backslash inside a string literal as an escape.
  bool BackslashEscapes() const;
  // Whether the connected server reads "..." as a string literal (the MySQL family).
  bool DoubleQuotedStrings() const;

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
  void LearnServer();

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
  bool backslash_escapes_ = false;
  bool double_quoted_strings_ = false;
  // The diagnostic of a failed connect, taken before its handles were released.
  std::optional<Diagnostic> saved_diagnostic_;
};

}  // namespace vnt
