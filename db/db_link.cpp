#include "db/db_link.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "core/core_context.h"
#include "resources/number_format.h"
#include "resources/ascii_text.h"

namespace vnt {
namespace {

constexpr std::string_view kModeNone = "NONE";
constexpr std::string_view kModeMsgBox = "MsgBox";

SQLCHAR* Chars(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

}  // namespace

DbLink::Session::Session(DbLink& link) : link_(link) {
  link_.Lock();
}
DbLink::Session::~Session() {
  link_.Unlock();
}

void DbLink::Lock() {
  mutex_.lock();
  ++depth_;
}

void DbLink::Unlock() {
  if (--depth_ > 0) {
    mutex_.unlock();
    return;
  }
  std::vector<std::string> reports;
  reports.swap(pending_reports_);
  mutex_.unlock();
  for (const std::string& text : reports) {
    context_.Ui().MessageBox(text, "Error!", kMbOk | kMbSystemModal);
  }
}

DbLink::~DbLink() {
  // Tests create their own layers; the process-wide one is never destroyed.
  Session session(*this);
  error_mode_ = kModeNone;
  CloseConnection();
}

void DbLink::SetDbErrorMode(std::string_view mode) {
  Session session(*this);
  error_mode_ = std::string(mode);
}

std::string DbLink::ErrorMode() const {
  std::lock_guard lock(mutex_);
  return error_mode_;
}

void DbLink::QueueReport(std::string_view text) {
  if (error_mode_ == kModeNone) return;
  pending_reports_.emplace_back(text);
}

void DbLink::ReportDbError(std::string_view text) {
  Session session(*this);
  QueueReport(text);
}

SQLRETURN DbLink::PrepareEnvironment() {
  Session session(*this);
  if (env_ != SQL_NULL_HENV) return SQL_SUCCESS;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    env_ = SQL_NULL_HENV;
    QueueReport("Failed to allocate environment handle");
    return rc;
  }
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                SQL_IS_UINTEGER);
  return SQL_SUCCESS;
}

DbLink::Diagnostic DbLink::FetchDiagnostic(void* env, void* dbc, void* stmt) const {
  SQLCHAR state[261] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
  Diagnostic d;
  // Some drivers answer with a record of state 00000 (success) and no text when there is
  // nothing to report; that is the same as no record.
  if (!SQL_SUCCEEDED(rc) ||
      (std::strcmp(reinterpret_cast<const char*>(state), "00000") == 0 && message[0] == 0)) {
    return d;
  }
  d.state.assign(reinterpret_cast<const char*>(state),
                 strnlen(reinterpret_cast<const char*>(state), sizeof state));
  d.message.assign(reinterpret_cast<const char*>(message),
                   strnlen(reinterpret_cast<const char*>(message), sizeof message));
  return d;
}

void DbLink::ReleaseConnectionHandles() {
  if (hstmt_2_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, hstmt_2_);
  if (hstmt_1_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, hstmt_1_);
  hstmt_1_ = hstmt_2_ = SQL_NULL_HSTMT;
  if (dbc_ != SQL_NULL_HDBC) {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
  }
  dbms_name_.clear();
  backslash_escapes_ = false;
  double_quoted_strings_ = false;
}

SQLRETURN DbLink::OpenConnection(std::string_view connection_string) {
  Session session(*this);
  if (error_mode_.empty()) error_mode_ = kModeMsgBox;
  saved_diagnostic_.reset();
  // One connection at a time: an earlier one is closed, not left behind unreferenced.
  if (dbc_ != SQL_NULL_HDBC || hstmt_1_ != SQL_NULL_HSTMT) {
    std::string mode = error_mode_;
    error_mode_ = kModeNone;
    CloseConnection();
    error_mode_ = mode;
  }

  SQLRETURN rc = PrepareEnvironment();
  if (rc != SQL_SUCCESS) return rc;

  rc = SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  if (rc != SQL_SUCCESS) {
    saved_diagnostic_ = FetchDiagnostic(env_, SQL_NULL_HDBC, SQL_NULL_HSTMT);
    // Allocated with a warning is still not taken; it is released, not leaked.
    if (rc == SQL_SUCCESS_WITH_INFO) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    QueueReport("Unable to allocate connection handle - Error# " + FormatNumber(rc));
    return rc;
  }

  std::string text(connection_string);
  SQLCHAR out[1024];
  SQLSMALLINT out_length = 0;
  SQLSMALLINT length =
      text.size() <= SHRT_MAX ? static_cast<SQLSMALLINT>(text.size()) : SQLSMALLINT{SQL_NTS};
  rc = SQLDriverConnect(dbc_, nullptr, Chars(text), length, out, sizeof out, &out_length,
                        SQL_DRIVER_NOPROMPT);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    saved_diagnostic_ = FetchDiagnostic(env_, dbc_, SQL_NULL_HSTMT);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    QueueReport("Unable to connect to DataSource [" + text + "]");
    return rc;
  }

  rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &hstmt_1_);
  if (rc != SQL_SUCCESS) {
    saved_diagnostic_ = FetchDiagnostic(env_, dbc_, SQL_NULL_HSTMT);
    if (rc != SQL_SUCCESS_WITH_INFO) hstmt_1_ = SQL_NULL_HSTMT;
    ReleaseConnectionHandles();
    QueueReport("Unable to allocate hstmt_1 statement handle");
    return rc;
  }
  rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &hstmt_2_);
  if (rc != SQL_SUCCESS) {
    saved_diagnostic_ = FetchDiagnostic(env_, dbc_, SQL_NULL_HSTMT);
    if (rc != SQL_SUCCESS_WITH_INFO) hstmt_2_ = SQL_NULL_HSTMT;
    ReleaseConnectionHandles();
    QueueReport("Unable to allocate hstmt_2 statement handle");
    return rc;
  }
  LearnServer();
  connected_ = true;
  return SQL_SUCCESS;
}

// The database sink doubles backslashes inside literals only for servers that read them as
// escapes. MySQL and MariaDB do by default; PostgreSQL does when standard_conforming_strings
// is off, so it is asked (and assumed to, if the answer cannot be had: doubling is then the
// side that can never end a literal early).
void DbLink::LearnServer() {
  SQLCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length))) {
    dbms_name_.assign(reinterpret_cast<const char*>(name),
                      strnlen(reinterpret_cast<const char*>(name), sizeof name));
  }
  std::string lower = LowerAscii(dbms_name_);
  if (lower.find("mysql") != std::string::npos || lower.find("mariadb") != std::string::npos) {
    // These also read "..." as a string literal, with the same escapes.
    backslash_escapes_ = true;
    double_quoted_strings_ = true;
    return;
  }
  backslash_escapes_ = false;
  double_quoted_strings_ = false;
  if (lower.find("postgres") == std::string::npos) return;
  backslash_escapes_ = true;
  SQLHSTMT probe = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &probe) != SQL_SUCCESS) return;
  std::string query = "SHOW standard_conforming_strings";
  SQLRETURN rc = SQLExecDirect(probe, Chars(query), static_cast<SQLINTEGER>(query.size()));
  if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && SQL_SUCCEEDED(SQLFetch(probe))) {
    SQLCHAR value[32] = {};
    SQLLEN got = 0;
    if (SQL_SUCCEEDED(SQLGetData(probe, 1, SQL_C_CHAR, value, sizeof value, &got))) {
      backslash_escapes_ = LowerAscii(reinterpret_cast<const char*>(value)) != "on";
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, probe);
}

SQLRETURN DbLink::CloseConnection() {
  Session session(*this);
  connected_ = false;
  saved_diagnostic_.reset();
  dbms_name_.clear();
  backslash_escapes_ = false;
  double_quoted_strings_ = false;
  // A release answered with SQL_SUCCESS_WITH_INFO did release: its handle is gone, so it is
  // set to none and the close goes on. Only a release that failed keeps its handle,
  // reports and stops.
  SQLRETURN rc;
  if (hstmt_1_ != SQL_NULL_HSTMT) {
    rc = SQLFreeStmt(hstmt_1_, SQL_DROP);
    if (!SQL_SUCCEEDED(rc)) {
      QueueReport("Unable to free hstmt_1 statement handle");
      return rc;
    }
    hstmt_1_ = SQL_NULL_HSTMT;
  }
  if (hstmt_2_ != SQL_NULL_HSTMT) {
    rc = SQLFreeStmt(hstmt_2_, SQL_DROP);
    if (!SQL_SUCCEEDED(rc)) {
      QueueReport("Unable to free hstmt_2 statement handle");
      return rc;
    }
    hstmt_2_ = SQL_NULL_HSTMT;
  }
  if (dbc_ != SQL_NULL_HDBC) {
    rc = SQLDisconnect(dbc_);
    if (!SQL_SUCCEEDED(rc)) {
      QueueReport("Unable to disconnect from data source");
      return rc;
    }
    rc = SQLFreeConnect(dbc_);
    if (!SQL_SUCCEEDED(rc)) {
      QueueReport("Unable to deallocate connection handle");
      return rc;
    }
    dbc_ = SQL_NULL_HDBC;
  }
  if (env_ != SQL_NULL_HENV) {
    rc = SQLFreeEnv(env_);
    if (!SQL_SUCCEEDED(rc)) {
      QueueReport("Unable to free environment handle");
      return rc;
    }
    env_ = SQL_NULL_HENV;
  }
  return SQL_SUCCESS;
}

SQLRETURN DbLink::ExecuteStatement(std::string_view text) {
  Session session(*this);
  saved_diagnostic_.reset();
  if (hstmt_1_ != SQL_NULL_HSTMT) {
    struct Step {
      SQLUSMALLINT option;
      const char* message;
    };
    static constexpr Step kReset[] = {
        {SQL_CLOSE, "Error freeing old statement handle: SQL_CLOSE"},
        {SQL_UNBIND, "Error freeing old statement handle: SQL_UNBIND"},
        {SQL_RESET_PARAMS, "Error freeing old statement handle: SQL_RESET_PARAMS"},
    };
    for (const Step& step : kReset) {
      if (SQLFreeStmt(hstmt_1_, step.option) == SQL_SUCCESS) continue;
      QueueReport(step.message);
      // The step is tried once more. If that fails too, the statement does not run and
      // the failure is returned; if it succeeds, the reset goes on and the statement runs,
      // so that a statement that never ran is never returned as a success.
      SQLRETURN rc = SQLFreeStmt(hstmt_1_, step.option);
      if (!SQL_SUCCEEDED(rc)) return rc;
    }
  }
  std::string statement(text);
  return SQLExecDirect(hstmt_1_, Chars(statement), static_cast<SQLINTEGER>(statement.size()));
}

DbLink::Diagnostic DbLink::CurrentDiagnostic() {
  if (saved_diagnostic_) {
    Diagnostic d = std::move(*saved_diagnostic_);
    saved_diagnostic_.reset();
    return d;
  }
  return FetchDiagnostic(env_, dbc_, hstmt_1_);
}

std::string DbLink::DriverDiagnosticText() {
  Session session(*this);
  Diagnostic d = CurrentDiagnostic();
  return "(" + d.state + ")" + d.message;
}

void DbLink::ReportDriverDiagnostic() {
  Session session(*this);
  QueueReport(DriverDiagnosticText());
}

std::vector<std::string> DbLink::ListDrivers() {
  Session session(*this);
  std::vector<std::string> names;
  SQLCHAR description[1024];
  SQLCHAR attributes[1024];
  SQLSMALLINT description_length = 0;
  SQLSMALLINT attributes_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    description[0] = 0;
    SQLRETURN rc = SQLDrivers(env_, direction, description, sizeof description, &description_length,
                              attributes, sizeof attributes, &attributes_length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    names.emplace_back(reinterpret_cast<const char*>(description),
                       strnlen(reinterpret_cast<const char*>(description), sizeof description));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

std::vector<std::string> DbLink::ListDataSources() {
  Session session(*this);
  std::vector<std::string> names;
  SQLCHAR name[1024];
  SQLCHAR description[1024];
  SQLSMALLINT name_length = 0;
  SQLSMALLINT description_length = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLRETURN rc = SQLDataSources(env_, direction, name, sizeof name, &name_length, description,
                                  sizeof description, &description_length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    size_t length = std::clamp<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(name_length, 0)),
                                       0, sizeof name - 1);
    names.emplace_back(reinterpret_cast<const char*>(name), length);
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

bool DbLink::IsConnected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool DbLink::HasConnectionHandle() const {
  std::lock_guard lock(mutex_);
  return dbc_ != SQL_NULL_HDBC;
}

std::string DbLink::DbmsName() const {
  std::lock_guard lock(mutex_);
  return dbms_name_;
}

bool DbLink::BackslashEscapes() const {
  std::lock_guard lock(mutex_);
  return backslash_escapes_;
}

bool DbLink::DoubleQuotedStrings() const {
  std::lock_guard lock(mutex_);
  return double_quoted_strings_;
}

std::string DbLink::ConnectionString() const {
  std::lock_guard lock(mutex_);
  return connection_string_;
}

std::string DbLink::StatementTemplate() const {
  std::lock_guard lock(mutex_);
  return statement_template_;
}

bool DbLink::SetConnectionString(std::string_view text) {
  if (text.size() > kMaxTextLength) return false;
  std::lock_guard lock(mutex_);
  connection_string_ = std::string(text);
  return true;
}

bool DbLink::SetStatementTemplate(std::string_view text) {
  if (text.size() > kMaxTextLength) return false;
  std::lock_guard lock(mutex_);
  statement_template_ = std::string(text);
  return true;
}

}  // namespace vnt
