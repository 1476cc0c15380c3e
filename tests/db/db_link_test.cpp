#include "db/db_link.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  RecordingUiPort ui_;
  DbLink link_;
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
    RecordingUiPort ui;
    SQLRETURN rc = link_.OpenConnection(c.connection_string);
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

TEST(DbLinkThreads, TwoThreadsNeverEnterTheLayerAtOnce) {
  test::TempDir dir;
  DbLink link;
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
