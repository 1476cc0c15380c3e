/*
 * Tests DbLink, the ODBC layer: connections opened, replaced and closed; statements run directly
 * or prepared with bound values; failures reported as message boxes according to the error mode;
 * and timeouts taken from the settings. Most tests use an SQLite file in a temporary directory,
 * and QueryRows reads results back through its own connection. The fault tests connect through a
 * test driver that answers each call as its connection string plans and logs its calls to
 * calls.log, which the helpers below read.
 */
#include "db/db_link.h"

#include <gtest/gtest.h>
#include <sql.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/settings_keys.h"
#include "db/connection_string.h"
#include "tests/db/odbc_test_env.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::QueryRows;
using test::RecordingUiPort;
using test::SqliteConnectionString;

class DbLinkTest : public ::testing::Test {
 protected:
  // In this mode failures become message boxes, which ui_ records.
  void SetUp() override { link_.SetDbErrorMode("MsgBox"); }

  // Every failure box must be an "Error!" box with an OK button that is system-modal; only the
  // texts are returned.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.Boxes()) {
      EXPECT_EQ(box.caption, "Error!");
      EXPECT_EQ(box.style, unsigned{kMbOk | kMbSystemModal});
      texts.push_back(box.text);
    }
    return texts;
  }

  test::TempDir dir_;
  test::RecordingContext context_;
  test::RecordingUiPort& ui_ = context_.ui;
  DbLink link_{context_};
  // Uses dir_, which is declared earlier and so built first.
  std::string db_ = SqliteConnectionString(dir_ / "t.db");
};

TEST_F(DbLinkTest, OpenCloseOpenAgainRunsStatementsOnFreshHandles) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_TRUE(link_.IsConnected());
  // The DBMS name comes from the driver once connected; SQLite does not take double quotes as
  // string delimiters.
  EXPECT_EQ(link_.DbmsName(), "SQLite");
  EXPECT_FALSE(link_.DoubleQuotedStrings());
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  EXPECT_FALSE(link_.IsConnected());
  EXPECT_FALSE(link_.HasConnectionHandle());
  // Closed: statements have no handle to run on.
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('lost')"), SQL_INVALID_HANDLE);

  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('kept')"), SQL_SUCCESS);
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  // Only "kept" is stored, because the insert made while closed never ran.
  EXPECT_EQ(QueryRows(db_, "SELECT v FROM t"), (std::vector<std::vector<std::string>>{{"kept"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, OpenWhileOpenMovesToTheNewConnection) {
  std::string other = SqliteConnectionString(dir_ / "other.db");
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  // The second open replaces the first connection, so the table is created in other.db.
  ASSERT_EQ(link_.OpenConnection(other), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE o (v TEXT)"), SQL_SUCCESS);
  EXPECT_EQ(QueryRows(other, "SELECT count(*) FROM o"),
            (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, FailedConnectReportsTheStringInBracketsAndTheDriverReason) {
  struct Case {
    const char* name;
    std::string connection_string;
  };
  const Case cases[] = {
      {"missing folder", SqliteConnectionString(dir_ / "no" / "such" / "x.db")},
      {"unknown driver", "DRIVER={No Such Driver};DATABASE=x;"},
      {"empty", ""},
      {"password", "DRIVER={No Such Driver};UID=clerk;PWD=s3cret;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedRecordingUi ui(context_);
    // Neither success code is returned for any of these cases.
    DbResult rc = link_.OpenConnection(c.connection_string);
    EXPECT_NE(rc, SQL_SUCCESS);
    EXPECT_NE(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_FALSE(link_.IsConnected());
    // The failed attempt released its connection handle.
    EXPECT_FALSE(link_.HasConnectionHandle());
    // Adds the driver's diagnostic as a second box after the connect failure box.
    link_.ReportDriverDiagnostic();
    auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Passwords are masked.
    EXPECT_EQ(boxes[0].text,
              "Unable to connect to DataSource [" + MaskPasswords(c.connection_string) + "]");
    EXPECT_EQ(boxes[0].text.find("s3cret"), std::string::npos);
    // The driver's reason survives the release: "(" + five-character state + ")" + text.
    ASSERT_GT(boxes[1].text.size(), 8u) << boxes[1].text;
    EXPECT_EQ(boxes[1].text[0], '(');
    EXPECT_EQ(boxes[1].text[6], ')');
  }
  // A later connect reuses the environment and succeeds.
  EXPECT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
}

TEST_F(DbLinkTest, ModeNoneIsSilentAndAnEmptyModeBecomesMsgBox) {
  const std::string bad = "DRIVER={No Such Driver};";
  link_.SetDbErrorMode("NONE");
  EXPECT_NE(link_.OpenConnection(bad), SQL_SUCCESS);
  // The diagnostic is there for callers that keep it, and reported nowhere.
  EXPECT_NE(link_.DriverDiagnosticText(), "()");
  EXPECT_NE(link_.OpenConnection(bad), SQL_SUCCESS);
  link_.ReportDriverDiagnostic();
  link_.ReportDbError("anything");
  EXPECT_TRUE(ui_.Boxes().empty());

  // An empty mode becomes MsgBox, and only the connect failure is shown, because no diagnostic was
  // requested.
  link_.SetDbErrorMode("");
  EXPECT_NE(link_.OpenConnection(bad), SQL_SUCCESS);
  EXPECT_EQ(link_.ErrorMode(), "MsgBox");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to connect to DataSource [" + bad + "]"});
}

TEST_F(DbLinkTest, NeverOpenedLayerClosesQuietlyAndHasNothingToReport) {
  // Closing a link that was never opened succeeds and shows nothing.
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("SELECT 1"), SQL_INVALID_HANDLE);
  EXPECT_TRUE(ui_.Boxes().empty());
  link_.ReportDriverDiagnostic();
  // With no failure yet, the diagnostic is empty: "()".
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"()"});
}

TEST_F(DbLinkTest, DiagnosticNamesTheFailedStatementAndIsEmptyAfterSuccess) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO missing_table VALUES (1)"), SQL_ERROR);
  std::string failed = link_.DriverDiagnosticText();
  // The diagnostic of a failed statement holds the statement's text.
  EXPECT_NE(failed.find("missing_table"), std::string::npos) << failed;
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  link_.ReportDriverDiagnostic();
  // A statement that succeeds clears the earlier diagnostic.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"()"});
}

TEST_F(DbLinkTest, CursorLeftOpenBySelectIsClosedBeforeTheNextStatement) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('a')"), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('b')"), SQL_SUCCESS);
  // The result is never read, so the cursor stays open on the statement handle.
  ASSERT_EQ(link_.ExecuteStatement("SELECT * FROM t"), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('c')"), SQL_SUCCESS);
  // Three rows show that the insert after the unread SELECT ran.
  EXPECT_EQ(QueryRows(db_, "SELECT count(*) FROM t"),
            (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, ConnectAnsweredWithInfoCountsAsConnected) {
  // The completed connection string no longer fits the 1024-character output buffer, so
  // the driver manager answers SQL_SUCCESS_WITH_INFO (string truncated).
  std::string long_string = db_ + "X=" + std::string(1100, 'x') + ";";
  EXPECT_EQ(link_.OpenConnection(long_string), SQL_SUCCESS);
  EXPECT_TRUE(link_.IsConnected());
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, ListsNameTheConfiguredDriversAndDataSources) {
  // No environment yet: nothing to list.
  EXPECT_TRUE(link_.ListDrivers().empty());
  EXPECT_TRUE(link_.ListDataSources().empty());
  ASSERT_EQ(link_.PrepareEnvironment(), SQL_SUCCESS);
  auto drivers = link_.ListDrivers();
  EXPECT_EQ(std::count(drivers.begin(), drivers.end(), "SQLite3"), 1);
  EXPECT_EQ(std::count(drivers.begin(), drivers.end(), "PostgreSQL Unicode"), 1);
  auto sources = link_.ListDataSources();
  EXPECT_EQ(std::count(sources.begin(), sources.end(), test::kTestDsn), 1);
  // A data source from the list connects.
  EXPECT_EQ(link_.OpenConnection(std::string("DSN=") + test::kTestDsn + ";"), SQL_SUCCESS);
}

TEST_F(DbLinkTest, ServersAreRecognised) {
  // The same link is reused for both servers, and each open replaces the previous connection.
  VNT_REQUIRE_POSTGRES(pg);
  ASSERT_EQ(link_.OpenConnection(pg), SQL_SUCCESS);
  EXPECT_EQ(link_.DbmsName(), "PostgreSQL");
  EXPECT_FALSE(link_.DoubleQuotedStrings());
  // A notice from the server comes back as SQL_SUCCESS_WITH_INFO.
  EXPECT_EQ(link_.ExecuteStatement("DROP TABLE IF EXISTS no_such_table_here"),
            SQL_SUCCESS_WITH_INFO);
  VNT_REQUIRE_MARIADB(maria);
  ASSERT_EQ(link_.OpenConnection(maria), SQL_SUCCESS);
  EXPECT_NE(link_.DbmsName().find("MariaDB"), std::string::npos) << link_.DbmsName();
  // MariaDB reports double-quoted strings, unlike SQLite and PostgreSQL.
  EXPECT_TRUE(link_.DoubleQuotedStrings());
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, PreparedStatementRunsOncePreparedWithEachRowsValues) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("CREATE TABLE t (a TEXT, b BLOB)"), SQL_SUCCESS);
  const std::string insert = "INSERT INTO t (a, b) VALUES (?, ?)";
  ASSERT_EQ(link_.PrepareStatement(insert), SQL_SUCCESS);
  // Two markers, so two parameters.
  EXPECT_EQ(link_.PreparedParameterCount(), 2);
  // Values are bound with their lengths, so the NUL byte, the quote, the high byte, the empty
  // value and the 1500 backslashes all arrive unchanged.
  const std::vector<std::vector<std::string>> rows = {
      {"it's", std::string("a\0b\xFF'", 5)},
      {"", ""},
      {"x", std::string(1500, '\\')},
  };
  for (const auto& row : rows) {
    DbLink::PreparedRun run = link_.ExecutePrepared(row);
    EXPECT_EQ(run.status, SQL_SUCCESS);
    EXPECT_EQ(run.refused, "");
  }
  std::string backslashes;
  for (int i = 0; i < 1500; ++i) backslashes += "5C";
  // length(b) is 5 for the first row, so nothing was cut at the NUL.
  EXPECT_EQ(QueryRows(db_, "SELECT a, hex(b), length(b) FROM t ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{
                {"it's", "610062FF27", "5"}, {"", "", "0"}, {"x", backslashes, "1500"}}));
  // Not connected: nothing is prepared or run.
  link_.CloseConnection();
  EXPECT_EQ(link_.PrepareStatement(insert), SQL_INVALID_HANDLE);
  // A closed connection has nothing prepared, so the row is not run.
  EXPECT_EQ(link_.ExecutePrepared(rows[0]).status, SQL_INVALID_HANDLE);
  EXPECT_TRUE(ui_.Boxes().empty());
}

// Failure paths that real drivers take only by accident, through a driver of the tests'
// own whose calls answer as the connection string plans (tests/db/fault_driver).
class DbLinkFaultTest : public DbLinkTest {
 protected:
  // The plan lists the results of successive calls of one kind: "CLOSE=-1;" fails only the first
  // CLOSE, while "CLOSE=-1,-1;" fails the first two. LOG comes last and names the call log.
  std::string Faulty(const std::string& plan) const {
    return std::string("DRIVER={") + test::kFaultDriver + "};" + plan +
           "LOG=" + (dir_ / "calls.log").string() + ";";
  }
  // The statements the driver ran.
  std::vector<std::string> Ran() const {
    std::vector<std::string> ran;
    std::istringstream calls(test::ReadFile(dir_ / "calls.log"));
    for (std::string line; std::getline(calls, line);) {
      // Lines of the form "RUN <statement>"; the first four characters are removed.
      if (line.rfind("RUN ", 0) == 0) ran.push_back(line.substr(4));
    }
    return ran;
  }
  // How many calls of a planned kind succeeded (0 or 1).
  int Calls(const std::string& kind) const {
    int count = 0;
    std::istringstream calls(test::ReadFile(dir_ / "calls.log"));
    for (std::string line; std::getline(calls, line);) {
      // 0 and 1 are SQL_SUCCESS and SQL_SUCCESS_WITH_INFO, so failed calls are not counted.
      if (line == kind + " 0" || line == kind + " 1") ++count;
    }
    return count;
  }
};

TEST_F(DbLinkFaultTest, StatementHandleResetFailuresStopTheStatementOnlyWhileTheyLast) {
  struct Case {
    const char* plan;
    DbResult status;
    std::vector<std::string> boxes;
    bool ran;
  };
  const std::string close = "Error freeing old statement handle: SQL_CLOSE";
  // Each reset step (CLOSE, UNBIND, RESET_PARAMS) is tried again after a failure. Two failures in
  // a row stop the statement and return that status; one failure is reported in a box, but the
  // statement still runs. EXEC results come back as they are, with no box.
  const Case cases[] = {
      {"", SQL_SUCCESS, {}, true},
      {"CLOSE=-1,-1;", SQL_ERROR, {close}, false},
      {"CLOSE=-2,-2;", SQL_INVALID_HANDLE, {close}, false},
      {"UNBIND=-1,-1;", SQL_ERROR, {"Error freeing old statement handle: SQL_UNBIND"}, false},
      {"RESET=-1,-1;", SQL_ERROR, {"Error freeing old statement handle: SQL_RESET_PARAMS"}, false},
      // The repeated call succeeded, so the handle is reset and the statement runs: a
      // statement that never ran must not come back as a success.
      {"CLOSE=-1;", SQL_SUCCESS, {close}, true},
      {"CLOSE=1;", SQL_SUCCESS, {close}, true},
      {"RESET=-1;", SQL_SUCCESS, {"Error freeing old statement handle: SQL_RESET_PARAMS"}, true},
      {"EXEC=1;", SQL_SUCCESS_WITH_INFO, {}, true},
      {"EXEC=-1;", SQL_ERROR, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    // A fresh log each case, so Ran sees only this case's statement.
    std::filesystem::remove(dir_ / "calls.log");
    test::ScopedRecordingUi ui(context_);
    ASSERT_EQ(link_.OpenConnection(Faulty(c.plan)), SQL_SUCCESS);
    EXPECT_EQ(link_.ExecuteStatement("INSERT 1"), c.status);
    std::vector<std::string> boxes;
    for (const auto& box : ui.Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(Ran(), c.ran ? std::vector<std::string>{"INSERT 1"} : std::vector<std::string>{});
  }
}

TEST_F(DbLinkFaultTest, FailedStepsOfOpenAndCloseReportAndReturnTheirStatus) {
  enum class Step { kOpen, kClose };
  struct Case {
    const char* plan;
    Step failing;
    DbResult status;
    const char* box;         // nullptr: none
    bool connection_handle;  // afterwards
  };
  // The plan position picks the failing call: "STMTALLOC=0,-1;" lets the first allocation succeed
  // and fails the second, so the box names hstmt_2.
  const Case cases[] = {
      {"STMTALLOC=-1;", Step::kOpen, SQL_ERROR, "Unable to allocate hstmt_1 statement handle",
       false},
      {"STMTALLOC=0,-1;", Step::kOpen, SQL_ERROR, "Unable to allocate hstmt_2 statement handle",
       false},
      // A handle allocated with a warning is not taken, and released again.
      {"STMTALLOC=1;", Step::kOpen, SQL_SUCCESS_WITH_INFO,
       "Unable to allocate hstmt_1 statement handle", false},
      {"DROP=-1;", Step::kClose, SQL_ERROR, "Unable to free hstmt_1 statement handle", true},
      {"DROP=0,-1;", Step::kClose, SQL_ERROR, "Unable to free hstmt_2 statement handle", true},
      {"DISCONNECT=-1;", Step::kClose, SQL_ERROR, "Unable to disconnect from data source", true},
      // A release answered with a warning did release: the handle is gone and the close
      // goes on, so no later call touches a freed handle.
      {"DROP=1,1;DISCONNECT=1;", Step::kClose, SQL_SUCCESS, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    std::filesystem::remove(dir_ / "calls.log");
    test::ScopedRecordingUi ui(context_);
    DbResult rc = link_.OpenConnection(Faulty(c.plan));
    if (c.failing == Step::kClose) {
      ASSERT_EQ(rc, SQL_SUCCESS);
      rc = link_.CloseConnection();
    }
    EXPECT_EQ(rc, c.status);
    EXPECT_FALSE(link_.IsConnected());
    EXPECT_EQ(link_.HasConnectionHandle(), c.connection_handle);
    std::vector<std::string> boxes;
    for (const auto& box : ui.Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    // Whatever was left behind, the next connection works.
    ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
    EXPECT_EQ(link_.ExecuteStatement("SELECT 1"), SQL_SUCCESS);
    EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
    // Every statement handle the driver gave out was released again.
    EXPECT_EQ(Calls("STMTALLOC"), Calls("DROP"));
  }
}

// The log lines of one kind ("PREPARE", "PARAM", ...), without the kind.
std::vector<std::string> Logged(const std::filesystem::path& log, const std::string& kind) {
  std::vector<std::string> lines;
  std::istringstream calls(test::ReadFile(log));
  for (std::string line; std::getline(calls, line);) {
    // The prefix includes the blank, so the kind "PREPARE" would not match "PREPARED" lines.
    if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
  }
  return lines;
}

TEST_F(DbLinkFaultTest, StatementIsPreparedOncePerConnectionAndText) {
  const std::string a = "INSERT INTO T VALUES (?)";
  const std::string b = "INSERT INTO U VALUES (?)";
  const std::vector<std::string> row = {"v"};
  ASSERT_EQ(link_.OpenConnection(Faulty("")), SQL_SUCCESS);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(link_.PrepareStatement(a), SQL_SUCCESS);
    EXPECT_EQ(link_.ExecutePrepared(row).status, SQL_SUCCESS);
  }
  // Another text, a statement run directly in between, and a new connection prepare again.
  ASSERT_EQ(link_.PrepareStatement(b), SQL_SUCCESS);
  ASSERT_EQ(link_.PrepareStatement(a), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("SELECT 1"), SQL_SUCCESS);
  ASSERT_EQ(link_.PrepareStatement(a), SQL_SUCCESS);
  ASSERT_EQ(link_.OpenConnection(Faulty("")), SQL_SUCCESS);
  ASSERT_EQ(link_.PrepareStatement(a), SQL_SUCCESS);
  // a once for the three runs, then b, then a again after b, after the direct SELECT and on the
  // new connection: five prepares in all.
  EXPECT_EQ(Logged(dir_ / "calls.log", "PREPARED"), (std::vector<std::string>{a, b, a, a, a}));
  // Only the three ExecutePrepared calls appear as EXECUTE.
  EXPECT_EQ(Logged(dir_ / "calls.log", "EXECUTE").size(), 3u);
  // A failed prepare leaves nothing prepared.
  ASSERT_EQ(link_.OpenConnection(Faulty("PREPARE=-1;")), SQL_SUCCESS);
  EXPECT_EQ(link_.PrepareStatement(a), SQL_ERROR);
  EXPECT_EQ(link_.ExecutePrepared(row).status, SQL_INVALID_HANDLE);
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkFaultTest, EachValueIsBoundWithItsLengthAsTheDriverDescribesItsMarker) {
  // C types: 1 characters, -2 bytes; SQL types: 12 VARCHAR, -3 VARBINARY, -4 LONGVARBINARY.
  struct Case {
    const char* name;
    std::string plan;
    std::vector<std::string> values;
    std::vector<std::string> params;  // as the driver logs them: number C-type SQL-type length hex
    std::string refused_part;         // not empty: refused, nothing runs
  };
  // Undescribed markers bind as characters and VARCHAR; "it's" goes as length 4. A NUL turns a
  // character value into bytes (VARBINARY) even when the marker is VARCHAR. On PostgreSQL a NUL
  // bound for a LONGVARCHAR (-1) marker is refused before anything runs, but the same value into a
  // LONGVARBINARY marker is accepted.
  const Case cases[] = {
      {"undescribed", "", {"it's", ""}, {"1 1 12 4 69742773", "2 1 12 0 "}, ""},
      {"binary marker",
       "PARAMTYPES=12,-4;",
       {"a", "\\\xFF"},
       {"1 1 12 1 61", "2 -2 -4 2 5CFF"},
       ""},
      // Character data would end at a NUL: such a value goes as bytes.
      {"NUL in a character value",
       "PARAMTYPES=12;",
       {std::string("a\0b", 3)},
       {"1 -2 -3 3 610062"},
       ""},
      {"NUL on PostgreSQL",
       "PARAMTYPES=-1;DBMS=PostgreSQL;",
       {std::string("a\0b", 3)},
       {},
       "holds a NUL byte, which a PostgreSQL text column cannot store"},
      {"NUL into bytea",
       "PARAMTYPES=-4;DBMS=PostgreSQL;",
       {std::string("a\0b", 3)},
       {"1 -2 -4 3 610062"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "calls.log");
    ASSERT_EQ(link_.OpenConnection(Faulty(c.plan)), SQL_SUCCESS);
    std::string sql = "INSERT INTO T VALUES (";
    // One "?" per value, separated by ", ".
    for (size_t i = 0; i < c.values.size(); ++i) sql += i ? ", ?" : "?";
    ASSERT_EQ(link_.PrepareStatement(sql + ")"), SQL_SUCCESS);
    DbLink::PreparedRun run = link_.ExecutePrepared(c.values);
    EXPECT_EQ(Logged(dir_ / "calls.log", "PARAM"), c.params);
    if (c.refused_part.empty()) {
      EXPECT_EQ(run.status, SQL_SUCCESS);
      EXPECT_EQ(run.refused, "");
    } else {
      EXPECT_NE(run.refused.find(c.refused_part), std::string::npos) << run.refused;
      EXPECT_TRUE(Logged(dir_ / "calls.log", "EXECUTE").empty());
    }
  }
  // A binding the driver refuses stops the row before it runs.
  ASSERT_EQ(link_.OpenConnection(Faulty("BIND=-1;")), SQL_SUCCESS);
  ASSERT_EQ(link_.PrepareStatement("INSERT INTO T VALUES (?)"), SQL_SUCCESS);
  DbLink::PreparedRun run = link_.ExecutePrepared(std::vector<std::string>{"x"});
  EXPECT_EQ(run.status, SQL_ERROR);
  // bind_failed tells a binding failure apart from a statement that ran and failed.
  EXPECT_TRUE(run.bind_failed);
}

TEST_F(DbLinkFaultTest, TimeoutsComeFromTheSettingsAndReachTheDriver) {
  // SQL_ATTR_LOGIN_TIMEOUT 103 and SQL_ATTR_CONNECTION_TIMEOUT 113 on the connection,
  // SQL_ATTR_QUERY_TIMEOUT 0 on the statement handle.
  struct Case {
    const char* login;  // nullptr: not in the settings file
    const char* query;
    int login_seconds;
    int query_seconds;
  };
  // Unset values, values that are not whole numbers ("2x", "abc") and negative values give the
  // defaults of 10 and 30 seconds. Blanks are trimmed, 0 means no limit, and anything above 86400
  // is cut to 86400.
  const Case cases[] = {
      {nullptr, nullptr, 10, 30},
      {"3", " 7 ", 3, 7},
      {"0", "0", 0, 0},  // no limit, as ODBC reads 0
      {"abc", "-5", 10, 30},
      {"2x", "", 10, 30},
      {"999999", "86401", 86400, 86400},
  };
  const std::string ini = (dir_ / "vnt.ini").string();
  // link_ reads its timeouts from this store.
  context_.settings.SetPath(ini, dir_.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login ? c.login : "-") + " " + (c.query ? c.query : "-"));
    std::filesystem::remove(dir_ / "calls.log");
    // The file is removed so one case's keys do not carry over into the next.
    std::filesystem::remove(ini);
    if (c.login) context_.settings.WriteString(keys::kOdbcLoginTimeout.name, c.login);
    if (c.query) context_.settings.WriteString(keys::kOdbcQueryTimeout.name, c.query);
    EXPECT_EQ(link_.LoginTimeout(), c.login_seconds);
    EXPECT_EQ(link_.QueryTimeout(), c.query_seconds);
    ASSERT_EQ(link_.OpenConnection(Faulty("")), SQL_SUCCESS);
    auto connection = Logged(dir_ / "calls.log", "CONNATTR");
    // The query timeout is also sent as the connection timeout (113).
    EXPECT_NE(
        std::find(connection.begin(), connection.end(), "103 " + std::to_string(c.login_seconds)),
        connection.end());
    EXPECT_NE(
        std::find(connection.begin(), connection.end(), "113 " + std::to_string(c.query_seconds)),
        connection.end());
    auto statement = Logged(dir_ / "calls.log", "STMTATTR");
    EXPECT_NE(std::find(statement.begin(), statement.end(), "0 " + std::to_string(c.query_seconds)),
              statement.end());
  }
}

TEST_F(DbLinkTest, DriversThatIgnoreTheTimeoutAttributesGetTheirOwnKeywords) {
  ASSERT_EQ(link_.PrepareEnvironment(), SQL_SUCCESS);
  struct Case {
    std::string given;
    std::string sent;
  };
  // MariaDB and MySQL drivers get CONN_TIMEOUT, READ_TIMEOUT and WRITE_TIMEOUT keywords, and
  // SQLite gets TIMEOUT. A keyword the user already gave, in any case, is kept and not added
  // again. A DSN is looked up to find its driver; an unknown DSN or a driver that honours the
  // attributes is left unchanged.
  const Case cases[] = {
      {"DRIVER={MariaDB Unicode};SERVER=db;UID=a;PWD=b;",
       "DRIVER={MariaDB Unicode};SERVER=db;UID=a;PWD=b;CONN_TIMEOUT=10;READ_TIMEOUT=35;"
       "WRITE_TIMEOUT=35;"},
      // The user's own values stay, and a missing final ";" is added before the new keys.
      {"Driver={MySQL ODBC 8.0};read_timeout=5",
       "Driver={MySQL ODBC 8.0};read_timeout=5;"
       "CONN_TIMEOUT=10;WRITE_TIMEOUT=35;"},
      {"DRIVER={SQLite3};DATABASE=x.db;", "DRIVER={SQLite3};DATABASE=x.db;TIMEOUT=15000;"},
      {"DRIVER={SQLite3};DATABASE=x.db;Timeout=5000;",
       "DRIVER={SQLite3};DATABASE=x.db;Timeout=5000;"},
      // A data source's driver is found through the driver manager's list.
      {std::string("DSN=") + test::kTestDsn + ";",
       std::string("DSN=") + test::kTestDsn + ";TIMEOUT=15000;"},
      // psqlODBC honours the attributes.
      {"DRIVER={PostgreSQL Unicode};SERVER=db;", "DRIVER={PostgreSQL Unicode};SERVER=db;"},
      {"DSN=NoSuchSource;", "DSN=NoSuchSource;"},
  };
  for (const Case& c : cases) EXPECT_EQ(link_.WithDriverTimeouts(c.given), c.sent);
  // With no limit set, nothing is added.
  context_.settings.SetPath((dir_ / "vnt.ini").string(), dir_.str());
  context_.settings.WriteString(keys::kOdbcLoginTimeout.name, "0");
  context_.settings.WriteString(keys::kOdbcQueryTimeout.name, "0");
  // With both limits 0, the MariaDB string gets no keywords.
  EXPECT_EQ(link_.WithDriverTimeouts(cases[0].given), cases[0].given);
}

TEST(DbLinkThreads, TwoThreadsNeverEnterTheLayerAtOnce) {
  test::TempDir dir;
  CoreContext context;
  DbLink link(context);
  std::string db = SqliteConnectionString(dir / "t.db");
  ASSERT_EQ(link.OpenConnection(db), SQL_SUCCESS);
  ASSERT_EQ(link.ExecuteStatement("CREATE TABLE t (v INTEGER)"), SQL_SUCCESS);
  auto work = [&](int base) {
    for (int i = 0; i < 60; ++i) {
      // The Session holds the link for one whole iteration, so the other thread cannot close the
      // connection between this thread's open and its insert.
      DbLink::Session session(link);
      if (!link.IsConnected()) link.OpenConnection(db);
      link.ExecuteStatement("INSERT INTO t VALUES (" + std::to_string(base + i) + ")");
      // Closes at i = 0, 20 and 40; the next iteration opens again.
      if (i % 20 == 0) link.CloseConnection();
    }
  };
  std::thread a(work, 0), b(work, 1000);
  a.join();
  b.join();
  // 60 inserts per thread, 120 in all: no insert was lost to the other thread's closing.
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM t"),
            (std::vector<std::vector<std::string>>{{"120"}}));
}

}  // namespace
}  // namespace vnt
