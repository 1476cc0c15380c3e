#include "delivery/db_sink.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <unistd.h>

#include <algorithm>

#include "db/db_link.h"
#include "delivery/delivery_switches.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "tests/db/odbc_test_env.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using test::QueryRows;
using test::RunSql;

// PostgreSQL also with a session that reads backslashes in literals as escapes.
enum class Backend { kSqlite, kPostgres, kPostgresEscapes };

// The same behaviour on an embedded file database and on a server.
class DbSinkTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != Backend::kSqlite) {
      VNT_REQUIRE_POSTGRES(pg);
      db_ = pg;
      if (GetParam() == Backend::kPostgresEscapes) {
        db_ += "ConnSettings=SET standard_conforming_strings=off;";
      }
    } else {
      db_ = test::SqliteConnectionString(dir_ / "rows.db");
    }
    SetProgramDirectory(dir_.str());
    SetClockSource([] { return LocalTime{2005, 2, 3, 14, 5, 9, 0}; });
    sink_.ResetFailure();
    switches_.database.store(1);
    link_.SetDbErrorMode("MsgBox");
    link_.SetConnectionString(db_);
    static int serial = 0;
    table_ = "rows_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  void TearDown() override {
    if (!table_.empty() && !db_.empty()) RunSql(db_, {"DROP TABLE IF EXISTS " + table_});
    SetClockSource({});
    SetProgramDirectory("");
  }

  void Create(const std::string& columns) {
    RunSql(db_, {"CREATE TABLE " + table_ + " (" + columns + ")"});
  }
  void Store(const BarcodeRecord& record) { sink_.Store(record); }
  Rows Sorted(const std::string& sql) const {
    Rows rows = QueryRows(db_, sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> DeadLetters() const {
    std::vector<std::string> lines;
    std::string text = test::ReadFile(dir_ / "ODBCFAIL.TXT");
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  static BarcodeRecord Record(std::string barcode, std::string code_type = "EAN-13") {
    return BarcodeRecord::Make(barcode, code_type, "03/02/05 14:05", "14:05:09 02/03/05",
                               "01AB00FF1020304000");
  }

  test::TempDir dir_;
  test::RecordingContext context_;
  test::RecordingUiPort& ui_ = context_.ui;
  DbLink link_{context_};
  DbSink sink_{context_, link_};
  DeliverySwitches& switches_ = context_.switches;
  std::string db_;
  std::string table_;
};

TEST_P(DbSinkTest, EveryValueArrivesExactlyAndTheTableSurvives) {
  Create("code TEXT, kind TEXT, stamp TEXT, systime TEXT, scanner TEXT");
  link_.SetStatementTemplate("INSERT INTO " + table_ +
                             " (code, kind, stamp, systime, scanner) VALUES "
                             "('BARCODE','CODTYPE','TIMESTAMP','SYSTIME','SCANNERID')");
  const std::vector<std::string> barcodes = {
      "abc12",
      "it's",
      "back\\slash",
      "a\\'b",
      "'); DROP TABLE " + table_ + "; --",
      "{TAB}",
      "{day}",
      "SYSTIME",
      "?",
      "{fn UCASE('x')}",
      "x\\",
      "''",
      "",
  };
  Rows expected;
  for (const std::string& barcode : barcodes) {
    Store(Record(barcode, "Code 'A'"));
    expected.push_back(
        {barcode, "Code 'A'", "03/02/05 14:05", "14:05:09 02/03/05", "01AB00FF1020304000"});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Sorted("SELECT code, kind, stamp, systime, scanner FROM " + table_), expected);
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_TRUE(ui_.AllLines().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  // Opened by the first row and kept.
  EXPECT_TRUE(link_.IsConnected());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ODBCFAIL.TXT"));
}

TEST_P(DbSinkTest, ColumnNamedBarcodeStaysAndTheValuesPartExpandsTokens) {
  Create("barcode TEXT, note TEXT");
  link_.SetStatementTemplate("insert into " + table_ +
                             " (BARCODE, note) values ('BARCODE', '{day}/{month}/{year}{tab}abc')");
  Store(Record("MiXed{cr}"));
  EXPECT_EQ(Sorted("SELECT barcode, note FROM " + table_),
            (Rows{{"MiXed{cr}", "03/02/2005\tABC"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, TemplateWithoutValuesIsFilledAndUpperCasedWhole) {
  Create("code TEXT, kind TEXT");
  RunSql(db_, {"INSERT INTO " + table_ + " VALUES ('KEY', 'old')"});
  link_.SetStatementTemplate("update " + table_ + " set kind = 'BARCODE' where code = 'key'");
  Store(Record("low'er"));
  EXPECT_EQ(Sorted("SELECT code, kind FROM " + table_), (Rows{{"KEY", "low'er"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, ValueOutsideQuotesMustBeANumberOrTheRowIsKeptAside) {
  Create("n INTEGER, kind TEXT");
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (n, kind) VALUES (BARCODE, 'CODTYPE')");
  Store(Record("42"));
  const std::string hostile = "1, 'x'); DROP TABLE " + table_ + "; --";
  Store(Record(hostile));
  Store(Record("-7"));
  EXPECT_EQ(Sorted("SELECT n, kind FROM " + table_), (Rows{{"-7", "EAN-13"}, {"42", "EAN-13"}}));
  // Refused, not failed: no box, the sink stays on, the row is kept.
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  auto lines = ui_.AllLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ODBC row not stored: value \"" + hostile + "\" refused", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "Row kept in " + dir_.str() + "/ODBCFAIL.TXT");
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\t" + hostile + "\tEAN-13\t"), std::string::npos) << dead[0];
}

TEST_P(DbSinkTest, FailedStatementReportsSwitchesOffAndKeepsEveryLaterRow) {
  Create("code TEXT");
  const std::string statement = "INSERT INTO no_such_table_here (code) VALUES ('it''s\tx')";
  link_.SetStatementTemplate("INSERT INTO no_such_table_here (code) VALUES ('BARCODE')");
  Store(Record("it's\tx"));

  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Error!");
  EXPECT_EQ(boxes[0].text[0], '(');
  EXPECT_NE(boxes[0].text.find("no_such_table_here"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[1].caption, "Error Report");
  EXPECT_EQ(boxes[1].style, unsigned{kMbOk | kMbSystemModal});
  EXPECT_EQ(boxes[1].text, "SQL Statement failed:\r\n" + statement +
                               "\r\n\r\nODBC Mode temporarly disabled because of an error.\r\n"
                               "Check ODBC conn file named ODBCCON.TXT located in:\r\n" +
                               dir_.str() + "/");
  const std::string kept = "Row kept in " + dir_.str() + "/ODBCFAIL.TXT";
  EXPECT_EQ(ui_.AllLines(),
            (std::vector<std::string>{"SQL Statement failed:", statement,
                                      "ODBC Mode temporarly disabled because of an error.", kept}));
  EXPECT_EQ(switches_.database.load(), 0);

  // Rows the delivery no longer hands to the switched-off sink are kept too...
  sink_.KeepSkippedRow(Record("later"));
  // ...until the user sets the switch again.
  sink_.ResetFailure();
  sink_.KeepSkippedRow(Record("after reset"));

  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 2u);
  EXPECT_EQ(dead[0].rfind("2005-02-03 14:05:09\tSQL Statement failed: (", 0), 0u) << dead[0];
  // Tabs inside fields are escaped so each row stays one line of tab-separated fields.
  EXPECT_NE(dead[0].find("\tINSERT INTO no_such_table_here (code) VALUES ('it''s\\tx')\tit's\\tx\t"
                         "EAN-13\t03/02/05 14:05\t14:05:09 02/03/05\t01AB00FF1020304000"),
            std::string::npos)
      << dead[0];
  EXPECT_EQ(dead[1].rfind("2005-02-03 14:05:09\tnot attempted: ODBC Mode temporarly disabled", 0),
            0u)
      << dead[1];
  EXPECT_NE(dead[1].find("\tlater\t"), std::string::npos);
  EXPECT_EQ(ui_.AllLines().back(), kept);
}

TEST_P(DbSinkTest, FailedConnectShowsTheStringInBracketsAndSwitchesOff) {
  const std::string bad = GetParam() == Backend::kSqlite
                              ? test::SqliteConnectionString(dir_ / "no" / "dir" / "x.db")
                              : db_ + "DATABASE=no_such_database;";
  link_.SetConnectionString(bad);
  link_.SetStatementTemplate("INSERT INTO t (code) VALUES ('BARCODE')");
  Store(Record("lost?"));

  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Unable to connect to DataSource [" + bad + "]");
  EXPECT_EQ(boxes[1].caption, "Error!");
  EXPECT_EQ(boxes[1].text[0], '(');
  EXPECT_GT(boxes[1].text.size(), 7u) << "the driver's reason is shown";
  const std::string failed = "Connection to ODBC source " + bad + " failed!";
  EXPECT_EQ(boxes[2].text, failed + "\r\nODBC Mode temporarly disabled because of an error.");
  EXPECT_EQ(boxes[2].caption, "Error Report");
  EXPECT_EQ(ui_.AllLines(),
            (std::vector<std::string>{failed, "ODBC Mode temporarly disabled because of an error.",
                                      "Row kept in " + dir_.str() + "/ODBCFAIL.TXT"}));
  EXPECT_EQ(switches_.database.load(), 0);
  EXPECT_FALSE(link_.IsConnected());
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\tlost?\t"), std::string::npos);
}

TEST_P(DbSinkTest, EmptyConnectionFileGivesEmptyBrackets) {
  link_.SetConnectionString("");
  Store(Record("x"));
  ASSERT_FALSE(ui_.Boxes().empty());
  EXPECT_EQ(ui_.Boxes()[0].text, "Unable to connect to DataSource []");
  EXPECT_EQ(switches_.database.load(), 0);
}

TEST_P(DbSinkTest, CursorLeftBySelectIsClosedBeforeTheRowIsInserted) {
  Create("code TEXT");
  RunSql(db_,
         {"INSERT INTO " + table_ + " VALUES ('a')", "INSERT INTO " + table_ + " VALUES ('b')"});
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("select * from " + table_), SQL_SUCCESS);
  Store(Record("c"));
  EXPECT_EQ(Sorted("SELECT code FROM " + table_), (Rows{{"a"}, {"b"}, {"c"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, SuccessWithInfoCountsAsSuccess) {
  Create("code TEXT");
  if (GetParam() != Backend::kSqlite) {
    // Every insert raises a notice, so the driver answers SQL_SUCCESS_WITH_INFO.
    RunSql(db_, {"CREATE OR REPLACE FUNCTION " + table_ +
                     "_note() RETURNS trigger AS $$ BEGIN RAISE NOTICE 'noted'; RETURN NEW; END "
                     "$$ LANGUAGE plpgsql",
                 "CREATE TRIGGER " + table_ + "_t BEFORE INSERT ON " + table_ +
                     " FOR EACH ROW EXECUTE FUNCTION " + table_ + "_note()"});
    ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
    ASSERT_EQ(link_.ExecuteStatement("INSERT INTO " + table_ + " VALUES ('probe')"),
              SQL_SUCCESS_WITH_INFO);
  } else {
    // The SQLite driver has no notices; its connect answers with info when the completed
    // connection string does not fit the output buffer.
    link_.SetConnectionString(db_ + "PAD=" + std::string(1100, 'p') + ";");
  }
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  Store(Record("noted"));
  Store(Record("twice"));
  EXPECT_EQ(QueryRows(db_, "SELECT count(*) FROM " + table_ + " WHERE code <> 'probe'"),
            (Rows{{"2"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  if (GetParam() != Backend::kSqlite) {
    RunSql(db_, {"DROP TABLE " + table_, "DROP FUNCTION " + table_ + "_note()"});
  }
}

// How a value is written depends on how the connected server reads quotes and backslashes;
// a driver of the tests' own names the server and logs the statements it gets.
TEST(DbSinkServerDialect, ValueNeverEndsTheLiteralTheServerSees) {
  struct Case {
    const char* dbms;
    const char* values;  // the template's text after VALUES
    const char* barcode;
    const char* statement;  // after VALUES, as the driver got it
  };
  const Case cases[] = {
      {"MariaDB", "(\"BARCODE\")", "x\\", "(\"x\\\\\")"},
      {"MySQL", "(\"BARCODE\", 'CODTYPE')", "\\\", ", "(\"\\\\\"\", \", 'EAN-13')"},
      {"MariaDB", "('BARCODE')", "a\\'b", "('a\\\\''b')"},
      // Elsewhere "..." is an identifier, in which a backslash is an ordinary character.
      {"FaultDB", "(\"BARCODE\")", "x\\", "(\"x\\\")"},
      {"FaultDB", "('BARCODE')", "a\\'b", "('a\\''b')"},
  };
  test::TempDir dir;
  SetProgramDirectory(dir.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + " " + c.values + " " + c.barcode);
    std::filesystem::remove(dir / "calls.log");
    test::RecordingContext context;
    DbLink link(context);
    DbSink sink(context, link);
    context.switches.database.store(1);
    link.SetConnectionString(std::string("DRIVER={") + test::kFaultDriver + "};DBMS=" + c.dbms +
                             ";LOG=" + (dir / "calls.log").string() + ";");
    link.SetStatementTemplate(std::string("INSERT INTO T (A) VALUES ") + c.values);
    sink.Store(BarcodeRecord::Make(c.barcode, "EAN-13", "", "", ""));
    EXPECT_NE(test::ReadFile(dir / "calls.log")
                  .find(std::string("RUN INSERT INTO T (A) VALUES ") + c.statement + "\n"),
              std::string::npos)
        << test::ReadFile(dir / "calls.log");
    EXPECT_EQ(context.switches.database.load(), 1);
    EXPECT_TRUE(context.ui.Boxes().empty());
  }
  SetProgramDirectory("");
}

INSTANTIATE_TEST_SUITE_P(Databases, DbSinkTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres,
                                           Backend::kPostgresEscapes),
                         [](const ::testing::TestParamInfo<Backend>& param_info) {
                           switch (param_info.param) {
                             case Backend::kSqlite:
                               return "SQLite";
                             case Backend::kPostgres:
                               return "PostgreSQL";
                             default:
                               return "PostgreSQLBackslashEscapes";
                           }
                         });

}  // namespace
}  // namespace vnt
