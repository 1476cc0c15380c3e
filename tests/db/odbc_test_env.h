#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vnt::test {

// The tests' private ODBC configuration: a directory with odbcinst.ini naming the Debian
// SQLite3, PostgreSQL Unicode and MariaDB Unicode drivers and kFaultDriver, and odbc.ini
// with the data source kTestDsn. It is put in place (ODBCSYSINI, ODBCINI) before main, so before
// the first ODBC call: the driver manager reads these files once.
inline constexpr const char* kTestDsn = "VantrelTestDsn";
// A driver of the tests' own whose calls fail on request (tests/db/fault_driver).
inline constexpr const char* kFaultDriver = "VantrelFault";
const std::filesystem::path& OdbcConfigDirectory();

std::string SqliteConnectionString(const std::filesystem::path& database);

// The connection strings of the test servers started by scripts/test-services, or nullopt
// when their variables are not set.
std::optional<std::string> PostgresConnectionString();
std::optional<std::string> MariaDbConnectionString();

// Runs a query on its own connection and returns every row as texts (NULL as "<null>").
// Fails the current test on an error.
std::vector<std::vector<std::string>> QueryRows(const std::string& connection_string,
                                                const std::string& sql);
// Runs statements on its own connection; fails the current test on an error.
void RunSql(const std::string& connection_string, const std::vector<std::string>& statements);

// A connection of the test's own that stays open, for holding locks while the code under
// test works: with `transaction`, statements run in one transaction that ends (rolled back)
// with the object.
class HeldConnection {
 public:
  HeldConnection(const std::string& connection_string, bool transaction);
  ~HeldConnection();
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
  // Fails the current test on an error.
  void Run(const std::string& sql);

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool ok_ = false;
  bool transaction_ = false;
};

// A TCP server on 127.0.0.1 that accepts every connection and never sends a byte: a
// database server that hangs. Stops with the object.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  // Connections accepted so far.
  int accepted() const;

 private:
  struct State;
  State* state_;
  int port_ = 0;
};

}  // namespace vnt::test

// Gives a test server's connection string in `var`, or skips the test outside CI and fails
// it in CI when the test server is not there.
#define VNT_REQUIRE_SERVER(var, lookup, name, prefix)                           \
  std::string var;                                                              \
  do {                                                                          \
    auto found_ = lookup();                                                     \
    if (!found_) {                                                              \
      const char* ci_ = std::getenv("CI");                                      \
      if (ci_ && std::string(ci_) == "true") {                                  \
        FAIL() << name " test server missing: run under scripts/test-services"; \
      }                                                                         \
      GTEST_SKIP() << "no " name " test server (" prefix                        \
                      "* unset); run under "                                    \
                      "scripts/test-services";                                  \
    }                                                                           \
    var = *found_;                                                              \
  } while (0)
#define VNT_REQUIRE_POSTGRES(var) \
  VNT_REQUIRE_SERVER(var, ::vnt::test::PostgresConnectionString, "PostgreSQL", "VANTREL_TEST_PG_")
#define VNT_REQUIRE_MARIADB(var) \
  VNT_REQUIRE_SERVER(var, ::vnt::test::MariaDbConnectionString, "MariaDB", "VANTREL_TEST_MARIADB_")
