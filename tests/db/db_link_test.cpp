#include "db/db_link.h"

#include <gtest/gtest.h>
#include <sql.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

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
  void SetUp() override { link_.SetDbErrorMode("MsgBox"); }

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
  std::string db_ = SqliteConnectionString(dir_ / "t.db");
};

TEST_F(DbLinkTest, OpenCloseOpenAgainRunsStatementsOnFreshHandles) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_TRUE(link_.IsConnected());
  EXPECT_EQ(link_.DbmsName(), "SQLite");
  EXPECT_FALSE(link_.BackslashEscapes());
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  EXPECT_FALSE(link_.IsConnected());
  EXPECT_FALSE(link_.HasConnectionHandle());
  // Closed: statements have no handle to run on.
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('lost')"), SQL_INVALID_HANDLE);

  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO t VALUES ('kept')"), SQL_SUCCESS);
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  EXPECT_EQ(QueryRows(db_, "SELECT v FROM t"), (std::vector<std::vector<std::string>>{{"kept"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_F(DbLinkTest, OpenWhileOpenMovesToTheNewConnection) {
  std::string other = SqliteConnectionString(dir_ / "other.db");
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedRecordingUi ui(context_);
    DbResult rc = link_.OpenConnection(c.connection_string);
    EXPECT_NE(rc, SQL_SUCCESS);
    EXPECT_NE(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_FALSE(link_.IsConnected());
    // The failed attempt released its connection handle.
    EXPECT_FALSE(link_.HasConnectionHandle());
    link_.ReportDriverDiagnostic();
    auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unable to connect to DataSource [" + c.connection_string + "]");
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

  link_.SetDbErrorMode("");
  EXPECT_NE(link_.OpenConnection(bad), SQL_SUCCESS);
  EXPECT_EQ(link_.ErrorMode(), "MsgBox");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to connect to DataSource [" + bad + "]"});
}

TEST_F(DbLinkTest, NeverOpenedLayerClosesQuietlyAndHasNothingToReport) {
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("SELECT 1"), SQL_INVALID_HANDLE);
  EXPECT_TRUE(ui_.Boxes().empty());
  link_.ReportDriverDiagnostic();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"()"});
}

TEST_F(DbLinkTest, DiagnosticNamesTheFailedStatementAndIsEmptyAfterSuccess) {
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  EXPECT_EQ(link_.ExecuteStatement("INSERT INTO missing_table VALUES (1)"), SQL_ERROR);
  std::string failed = link_.DriverDiagnosticText();
  EXPECT_NE(failed.find("missing_table"), std::string::npos) << failed;
  EXPECT_EQ(link_.ExecuteStatement("CREATE TABLE t (v TEXT)"), SQL_SUCCESS);
  link_.ReportDriverDiagnostic();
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

TEST_F(DbLinkTest, PostgresServerIsRecognisedAndAnswersWithInfo) {
  VNT_REQUIRE_POSTGRES(pg);
  ASSERT_EQ(link_.OpenConnection(pg), SQL_SUCCESS);
  EXPECT_EQ(link_.DbmsName(), "PostgreSQL");
  // Default server setting: backslashes are ordinary characters in literals.
  EXPECT_FALSE(link_.BackslashEscapes());
  // A notice from the server comes back as SQL_SUCCESS_WITH_INFO.
  EXPECT_EQ(link_.ExecuteStatement("DROP TABLE IF EXISTS no_such_table_here"),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(link_.CloseConnection(), SQL_SUCCESS);
  // A session that reads backslashes as escapes is detected.
  ASSERT_EQ(link_.OpenConnection(pg + "ConnSettings=SET standard_conforming_strings=off;"),
            SQL_SUCCESS);
  EXPECT_TRUE(link_.BackslashEscapes());
  EXPECT_TRUE(ui_.Boxes().empty());
}

// Failure paths that real drivers take only by accident, through a driver of the tests'
// own whose calls answer as the connection string plans (tests/db/fault_driver).
class DbLinkFaultTest : public DbLinkTest {
 protected:
  std::string Faulty(const std::string& plan) const {
    return std::string("DRIVER={") + test::kFaultDriver + "};" + plan +
           "LOG=" + (dir_ / "calls.log").string() + ";";
  }
  // The statements the driver ran.
  std::vector<std::string> Ran() const {
    std::vector<std::string> ran;
    std::istringstream calls(test::ReadFile(dir_ / "calls.log"));
    for (std::string line; std::getline(calls, line);) {
      if (line.rfind("RUN ", 0) == 0) ran.push_back(line.substr(4));
    }
    return ran;
  }
  // How many calls of a planned kind succeeded (0 or 1).
  int Calls(const std::string& kind) const {
    int count = 0;
    std::istringstream calls(test::ReadFile(dir_ / "calls.log"));
    for (std::string line; std::getline(calls, line);) {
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

TEST(DbLinkThreads, TwoThreadsNeverEnterTheLayerAtOnce) {
  test::TempDir dir;
  CoreContext context;
  DbLink link(context);
  std::string db = SqliteConnectionString(dir / "t.db");
  ASSERT_EQ(link.OpenConnection(db), SQL_SUCCESS);
  ASSERT_EQ(link.ExecuteStatement("CREATE TABLE t (v INTEGER)"), SQL_SUCCESS);
  auto work = [&](int base) {
    for (int i = 0; i < 60; ++i) {
      DbLink::Session session(link);
      if (!link.IsConnected()) link.OpenConnection(db);
      link.ExecuteStatement("INSERT INTO t VALUES (" + std::to_string(base + i) + ")");
      if (i % 20 == 0) link.CloseConnection();
    }
  };
  std::thread a(work, 0), b(work, 1000);
  a.join();
  b.join();
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM t"),
            (std::vector<std::vector<std::string>>{{"120"}}));
}

}  // namespace
}  // namespace vnt
