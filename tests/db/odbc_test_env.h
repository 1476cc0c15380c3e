#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vnt::test {

// The tests' private ODBC configuration: a directory with odbcinst.ini naming the Debian
// SQLite3 and PostgreSQL Unicode drivers and kFaultDriver, and odbc.ini with the data source
// kTestDsn. It is put in place (ODBCSYSINI, ODBCINI) before main, so before the first ODBC call:
// the driver manager reads these files once.
inline constexpr const char* kTestDsn = "VantrelTestDsn";
// A driver of the tests' own whose calls fail on request (tests/db/fault_driver).
inline constexpr const char* kFaultDriver = "VantrelFault";
const std::filesystem::path& OdbcConfigDirectory();

std::string SqliteConnectionString(const std::filesystem::path& database);

// The connection string of the test server started by scripts/test-services, or nullopt
// when its variables are not set.
std::optional<std::string> PostgresConnectionString();

// Runs a query on its own connection and returns every row as texts (NULL as "<null>").
// Fails the current test on an error.
std::vector<std::vector<std::string>> QueryRows(const std::string& connection_string,
                                                const std::string& sql);
// Runs statements on its own connection; fails the current test on an error.
void RunSql(const std::string& connection_string, const std::vector<std::string>& statements);

}  // namespace vnt::test

// Gives the PostgreSQL connection string in `var`, or skips the test outside CI and fails
// it in CI when the test server is not there.
#define VNT_REQUIRE_POSTGRES(var)                                                       \
  std::string var;                                                                      \
  do {                                                                                  \
    auto found_ = ::vnt::test::PostgresConnectionString();                              \
    if (!found_) {                                                                      \
      const char* ci_ = std::getenv("CI");                                              \
      if (ci_ && std::string(ci_) == "true") {                                          \
        FAIL() << "PostgreSQL test server missing: run under scripts/test-services";    \
      }                                                                                 \
      GTEST_SKIP() << "no PostgreSQL test server (VANTREL_TEST_PG_* unset); run under " \
                      "scripts/test-services";                                          \
    }                                                                                   \
    var = *found_;                                                                      \
  } while (0)
