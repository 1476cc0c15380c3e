/*
 * Prepares the ODBC environment for the whole test process. A static OdbcConfig writes driver and
 * DSN files into a fresh temporary directory and points ODBCSYSINI and ODBCINI at it before any
 * test runs. Connection-string helpers build SQLite strings from a path, and PostgreSQL or MariaDB
 * strings from environment variables. Connection and HeldConnection open their own handles to seed
 * or inspect databases outside the layer under test, reporting failures as non-fatal test
 * failures. SilentServer accepts loopback connections on a background thread and never answers,
 * counting how many it accepted.
 */
#include "tests/db/odbc_test_env.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vnt::test {
namespace {

// The driver library in the multiarch directory of this machine.
std::string FindDriver(const std::string& file) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ec)) {
    auto candidate = entry.path() / "odbc" / file;
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  return "/usr/lib/x86_64-linux-gnu/odbc/" + file;
}

struct OdbcConfig {
  std::filesystem::path directory;
  // Recorded at construction, so a forked child can tell it did not create the directory.
  pid_t owner = getpid();

  OdbcConfig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-odbc-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    std::ofstream(directory / "odbcinst.ini")
        << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << FindDriver("libsqlite3odbc.so")
        << "\n\n"
        << "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver="
        << FindDriver("psqlodbcw.so") << "\n\n"
        << "[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC (Unicode)\nDriver="
        << FindDriver("libmaodbc.so") << "\n\n"
        << "[" << kFaultDriver
        << "]\nDescription=Scriptable failures\nDriver=" << VANTREL_PROGRAM_DIR
        << "/libvnt_fault_odbc.so\n";
    std::ofstream(directory / "odbc.ini")
        << "[" << kTestDsn << "]\nDriver=SQLite3\nDatabase=" << (directory / "dsn.db").string()
        << "\n";
    setenv("ODBCSYSINI", directory.c_str(), 1);
    setenv("ODBCINI", (directory / "odbc.ini").c_str(), 1);
  }
  ~OdbcConfig() {
    // A death test's child ends through exit() too; only the process that made it removes it.
    if (getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  }
};

// Built during static initialization, so the environment variables are set before any connection
// is made; an exception thrown here terminates the program.
OdbcConfig g_config;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Reads record 1 only. When the driver has none, the zeroed buffers yield just " ".
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// A connection of the test's own, independent of the layer under test.
class Connection {
 public:
  // A failed connect adds a non-fatal test failure and leaves ok() false; the destructor still
  // frees the handles.
  explicit Connection(const std::string& connection_string) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string text = connection_string;
    // Copied because SQLDriverConnect takes a non-const buffer.
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ok_ = SQL_SUCCEEDED(rc);
    if (!ok_) ADD_FAILURE() << "test connection failed: " << Diagnostic(SQL_HANDLE_DBC, dbc_);
  }
  ~Connection() {
    if (ok_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool ok() const { return ok_; }

  std::vector<std::vector<std::string>> Run(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    std::string text = sql;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // SQL_NO_DATA counts as success, as for a statement that affects no rows.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      ADD_FAILURE() << "test statement failed: " << sql << ": "
                    << Diagnostic(SQL_HANDLE_STMT, stmt);
    } else {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      // The column check skips fetching for statements without a result set.
      while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string> row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          char buffer[4096];
          SQLLEN length = 0;
          // Every column is read as text into a 4096-byte buffer, and SQL NULL becomes "<null>".
          SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length);
          row.push_back(length == SQL_NULL_DATA ? "<null>" : std::string(buffer));
        }
        rows.push_back(std::move(row));
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool ok_ = false;
};

}  // namespace

const std::filesystem::path& OdbcConfigDirectory() {
  return g_config.directory;
}

std::string SqliteConnectionString(const std::filesystem::path& database) {
  return "DRIVER={SQLite3};DATABASE=" + database.string() + ";TIMEOUT=5000;";
}

// Returns nullopt unless both host and port are set; the password is always empty.
std::optional<std::string> PostgresConnectionString() {
  std::string host = Env("VANTREL_TEST_PG_HOST");
  std::string port = Env("VANTREL_TEST_PG_PORT");
  if (host.empty() || port.empty()) return std::nullopt;
  return "DRIVER={PostgreSQL Unicode};SERVER=" + host + ";PORT=" + port +
         ";DATABASE=" + Env("VANTREL_TEST_PG_DATABASE") + ";UID=" + Env("VANTREL_TEST_PG_USER") +
         ";PWD=;";
}

std::optional<std::string> MariaDbConnectionString() {
  std::string host = Env("VANTREL_TEST_MARIADB_HOST");
  std::string port = Env("VANTREL_TEST_MARIADB_PORT");
  if (host.empty() || port.empty()) return std::nullopt;
  return "DRIVER={MariaDB Unicode};SERVER=" + host + ";PORT=" + port +
         ";DATABASE=" + Env("VANTREL_TEST_MARIADB_DATABASE") +
         ";UID=" + Env("VANTREL_TEST_MARIADB_USER") +
         ";PWD=" + Env("VANTREL_TEST_MARIADB_PASSWORD") + ";";
}

// An empty result means either no rows or a failed connect, which is then already reported as a
// test failure.
std::vector<std::vector<std::string>> QueryRows(const std::string& connection_string,
                                                const std::string& sql) {
  Connection connection(connection_string);
  if (!connection.ok()) return {};
  return connection.Run(sql);
}

// Each statement gets its own handle; a failing statement is reported, and the ones after it still
// run.
void RunSql(const std::string& connection_string, const std::vector<std::string>& statements) {
  Connection connection(connection_string);
  if (!connection.ok()) return;
  for (const std::string& sql : statements) connection.Run(sql);
}

HeldConnection::HeldConnection(const std::string& connection_string, bool transaction)
    : transaction_(transaction) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  std::string text = connection_string;
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                  nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  ok_ = SQL_SUCCEEDED(rc);
  if (!ok_) {
    ADD_FAILURE() << "held connection failed: " << Diagnostic(SQL_HANDLE_DBC, dbc_);
    return;
  }
  // Turning autocommit off keeps every later Run inside one open transaction.
  if (transaction_) {
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
  }
}

HeldConnection::~HeldConnection() {
  if (ok_) {
    // Rolling back means nothing run inside a transactional holder is ever committed.
    if (transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void HeldConnection::Run(const std::string& sql) {
  if (!ok_) return;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
  std::string text = sql;
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    ADD_FAILURE() << "held statement failed: " << sql << ": " << Diagnostic(SQL_HANDLE_STMT, stmt);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// Shared with the accept thread through a captured pointer. connections is touched only by that
// thread until the destructor has joined it.
struct SilentServer::State {
  int listener = -1;
  int stop[2] = {-1, -1};
  std::atomic<int> accepted{0};
  std::vector<int> connections;
  std::thread thread;
};

SilentServer::SilentServer() : state_(new State) {
  state_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed address asks for port 0, so the kernel picks a free port, and getsockname reads it
  // back.
  if (bind(state_->listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(state_->listener, 16) != 0 ||
      getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(state_->stop, O_CLOEXEC) != 0) {
    throw std::runtime_error("silent server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  state_->thread = std::thread([state = state_] {
    for (;;) {
      pollfd fds[2] = {{state->listener, POLLIN, 0}, {state->stop[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      // The stop pipe is checked before accept, so shutdown wins even when a connection is
      // pending.
      if (fds[1].revents) break;
      int connection = accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // Held open, never read from and never written to.
      state->connections.push_back(connection);
      ++state->accepted;
    }
  });
}

SilentServer::~SilentServer() {
  char byte = 0;
  if (write(state_->stop[1], &byte, 1) != 1) {
    // The thread then ends with the process.
  }
  // Joining before closing the connections ensures the thread no longer appends to the vector.
  if (state_->thread.joinable()) state_->thread.join();
  for (int connection : state_->connections) close(connection);
  close(state_->listener);
  close(state_->stop[0]);
  close(state_->stop[1]);
  delete state_;
}

int SilentServer::accepted() const {
  // Atomic because the test thread reads it while the accept thread increments it.
  return state_->accepted.load();
}

}  // namespace vnt::test
