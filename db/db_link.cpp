#include "db/db_link.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/core_context.h"
#include "core/settings_keys.h"
#include "db/connection_string.h"
#include "resources/ascii_text.h"
#include "resources/number_format.h"

namespace vnt {
namespace {

static_assert(std::is_same_v<SQLLEN, long>, "bound lengths are kept as long");
static_assert(std::is_same_v<SQLSMALLINT, short>, "parameter types are kept as short");

constexpr std::string_view kModeNone = "NONE";
constexpr std::string_view kModeMsgBox = "MsgBox";
// The longest timeout taken from the settings: a day.
constexpr int kMaxTimeout = 86400;
// How much longer a driver's socket timeouts are than the query timeout (seconds).
constexpr int kSocketTimeoutMargin = 5;

SQLCHAR* Chars(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

bool Contains(std::string_view text, std::string_view part) {
  return LowerAscii(text).find(part) != std::string::npos;
}

// A timeout setting: a whole number of seconds, else the key's default.
int TimeoutSetting(const SettingsStore& settings, const keys::TextKey& key) {
  auto parse = [](std::string_view text) -> int {
    text = TrimAscii(text);
    if (text.empty() || text.size() > 9) return -1;
    int value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    return std::min(value, kMaxTimeout);
  };
  int value = parse(settings.Read(key));
  return value >= 0 ? value : parse(key.fallback);
}

bool IsBinaryType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Adds KEY=value to a connection string unless it names KEY already.
void AddAttribute(std::string& text, std::string_view key, int value) {
  if (ConnectionAttribute(text, key)) return;
  if (!text.empty() && text.back() != ';') text.push_back(';');
  text.append(key).append("=").append(std::to_string(value)).append(";");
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
  d.message = MaskPasswords(
      std::string_view(reinterpret_cast<const char*>(message),
                       strnlen(reinterpret_cast<const char*>(message), sizeof message)));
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
  double_quoted_strings_ = false;
  postgres_ = false;
  prepared_ = false;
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

  // Attributes a driver does not support answer with an error that changes nothing; the
  // driver's own keywords below stand in for them where that matters.
  const int login_timeout = LoginTimeout();
  const int query_timeout = QueryTimeout();
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(login_timeout)),
                    SQL_IS_UINTEGER);
  SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(query_timeout)),
                    SQL_IS_UINTEGER);

  std::string text = WithDriverTimeouts(connection_string);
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
    QueueReport("Unable to connect to DataSource [" + MaskPasswords(connection_string) + "]");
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
  SQLSetStmtAttr(hstmt_1_, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(query_timeout)),
                 SQL_IS_UINTEGER);
  LearnServer(query_timeout);
  connected_ = true;
  return SQL_SUCCESS;
}

int DbLink::LoginTimeout() const {
  return TimeoutSetting(context_.settings, keys::kOdbcLoginTimeout);
}

int DbLink::QueryTimeout() const {
  return TimeoutSetting(context_.settings, keys::kOdbcQueryTimeout);
}

// The driver a connection string names: its DRIVER, or the driver of its DSN as the driver
// manager lists the data sources.
std::string DbLink::DriverNameOf(std::string_view connection_string) {
  if (auto driver = ConnectionAttribute(connection_string, "DRIVER")) return *driver;
  auto dsn = ConnectionAttribute(connection_string, "DSN");
  if (!dsn || env_ == SQL_NULL_HENV) return "";
  const std::string wanted = LowerAscii(TrimAscii(*dsn));
  SQLCHAR name[1024];
  SQLCHAR description[1024];
  SQLSMALLINT name_length = 0;
  SQLSMALLINT description_length = 0;
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    SQLRETURN rc = SQLDataSources(env_, direction, name, sizeof name, &name_length, description,
                                  sizeof description, &description_length);
    if (!SQL_SUCCEEDED(rc)) break;
    std::string found(reinterpret_cast<const char*>(name),
                      strnlen(reinterpret_cast<const char*>(name), sizeof name));
    if (LowerAscii(found) != wanted) continue;
    return std::string(reinterpret_cast<const char*>(description),
                       strnlen(reinterpret_cast<const char*>(description), sizeof description));
  }
  return "";
}

std::string DbLink::WithDriverTimeouts(std::string_view connection_string) {
  Session session(*this);
  std::string text(connection_string);
  const std::string driver = DriverNameOf(connection_string);
  const int login_timeout = LoginTimeout();
  const int query_timeout = QueryTimeout();
  if (Contains(driver, "mariadb") || Contains(driver, "mysql")) {
    // Connector/ODBC ignores SQL_ATTR_LOGIN_TIMEOUT: without CONN_TIMEOUT a server that
    // accepts and never greets holds the connect for good. READ_TIMEOUT and WRITE_TIMEOUT
    // end a statement whose answer never comes; they are a few seconds longer than the
    // query timeout, which the server enforces itself, so that a statement the server is
    // merely slow with is cancelled there (and not stored later behind the sink's back).
    if (login_timeout > 0) AddAttribute(text, "CONN_TIMEOUT", login_timeout);
    if (query_timeout > 0) {
      AddAttribute(text, "READ_TIMEOUT", query_timeout + kSocketTimeoutMargin);
      AddAttribute(text, "WRITE_TIMEOUT", query_timeout + kSocketTimeoutMargin);
    }
  } else if (Contains(driver, "sqlite")) {
    // How long a statement waits for a database that another program has locked (ms). The
    // driver waits that long twice before it gives up on an INSERT, so it gets half.
    if (query_timeout > 0) AddAttribute(text, "TIMEOUT", std::max(query_timeout * 500, 1));
  }
  return text;
}

// What the sink needs to know of the server: whether "..." is a string literal there (the
// MySQL family), and whether its text types can hold NUL (not on PostgreSQL).
void DbLink::LearnServer(int query_timeout) {
  SQLCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length))) {
    dbms_name_.assign(reinterpret_cast<const char*>(name),
                      strnlen(reinterpret_cast<const char*>(name), sizeof name));
  }
  const bool mariadb = Contains(dbms_name_, "mariadb");
  double_quoted_strings_ = mariadb || Contains(dbms_name_, "mysql");
  postgres_ = Contains(dbms_name_, "postgres");
  if (!double_quoted_strings_ || query_timeout <= 0) return;
  // Connector/ODBC does not bring the query timeout to the server for every statement (a
  // prepared INSERT waiting for a table lock waits on), and its socket timeout would end
  // the wait only on the client, leaving the server to store the row later. So the server
  // is told to give up on lock waits and long statements itself.
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt) != SQL_SUCCESS) return;
  const std::string seconds = std::to_string(query_timeout);
  std::vector<std::string> settings = {"SET SESSION lock_wait_timeout=" + seconds,
                                       "SET SESSION innodb_lock_wait_timeout=" + seconds};
  if (mariadb) settings.push_back("SET SESSION max_statement_time=" + seconds);
  for (const std::string& sql : settings) {
    SQLExecDirect(stmt, Chars(sql), static_cast<SQLINTEGER>(sql.size()));
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

SQLRETURN DbLink::CloseConnection() {
  Session session(*this);
  connected_ = false;
  saved_diagnostic_.reset();
  dbms_name_.clear();
  double_quoted_strings_ = false;
  postgres_ = false;
  prepared_ = false;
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
  // The statement handle takes this text instead of the prepared one.
  prepared_ = false;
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

SQLRETURN DbLink::PrepareStatement(std::string_view sql) {
  Session session(*this);
  saved_diagnostic_.reset();
  if (!connected_ || hstmt_1_ == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  if (prepared_ && prepared_sql_ == sql) return SQL_SUCCESS;
  prepared_ = false;
  SQLFreeStmt(hstmt_1_, SQL_CLOSE);
  SQLFreeStmt(hstmt_1_, SQL_RESET_PARAMS);
  std::string text(sql);
  SQLRETURN rc = SQLPrepare(hstmt_1_, Chars(text), static_cast<SQLINTEGER>(text.size()));
  if (!SQL_SUCCEEDED(rc)) return rc;
  SQLSMALLINT count = -1;
  if (!SQL_SUCCEEDED(SQLNumParams(hstmt_1_, &count))) count = -1;
  prepared_parameter_count_ = count;
  parameter_types_.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), 0);
  for (size_t i = 0; i < parameter_types_.size(); ++i) {
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    if (SQL_SUCCEEDED(SQLDescribeParam(hstmt_1_, static_cast<SQLUSMALLINT>(i + 1), &type, &size,
                                       &digits, &nullable))) {
      parameter_types_[i] = type;
    }
  }
  prepared_sql_ = std::move(text);
  prepared_ = true;
  return rc;
}

int DbLink::PreparedParameterCount() const {
  std::lock_guard lock(mutex_);
  return prepared_ ? prepared_parameter_count_ : -1;
}

DbLink::PreparedRun DbLink::ExecutePrepared(std::span<const std::string> values) {
  Session session(*this);
  saved_diagnostic_.reset();
  PreparedRun run;
  if (!prepared_ || hstmt_1_ == SQL_NULL_HSTMT) {
    run.status = SQL_INVALID_HANDLE;
    return run;
  }
  // A statement that returned rows (INSERT ... RETURNING) leaves a cursor open; the next
  // run would fail on it.
  SQLFreeStmt(hstmt_1_, SQL_CLOSE);
  bound_lengths_.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    const SQLSMALLINT described = i < parameter_types_.size() ? parameter_types_[i] : 0;
    bool binary = IsBinaryType(described);
    if (!binary && value.find('\0') != std::string::npos) {
      if (postgres_) {
        run.refused = "value " + std::to_string(i + 1) +
                      " holds a NUL byte, which a PostgreSQL text column cannot store "
                      "(a bytea column keeps every byte)";
        run.status = SQL_ERROR;
        return run;
      }
      binary = true;
    }
    bound_lengths_[i] = static_cast<SQLLEN>(value.size());
    const SQLULEN column_size = std::max<SQLULEN>(value.size(), 1);
    SQLRETURN rc =
        SQLBindParameter(hstmt_1_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                         binary ? SQL_C_BINARY : SQL_C_CHAR,
                         binary ? (IsBinaryType(described) ? described : SQLSMALLINT{SQL_VARBINARY})
                                : SQLSMALLINT{SQL_VARCHAR},
                         column_size, 0, const_cast<char*>(value.data()),
                         static_cast<SQLLEN>(value.size()), &bound_lengths_[i]);
    if (!SQL_SUCCEEDED(rc)) {
      run.status = rc;
      run.bind_failed = true;
      return run;
    }
  }
  run.status = SQLExecute(hstmt_1_);
  return run;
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
