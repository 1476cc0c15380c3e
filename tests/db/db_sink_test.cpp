/*
 * Tests how the ODBC row sink stores a barcode record and what it does when it cannot. Three
 * fixtures share the same pieces: a DbLink holding the connection string and statement template, a
 * DbSink built over that link and a recording context, the context's delivery switch, and a
 * dead-letter file ODBCFAIL.TXT in a temporary program directory. DbSinkTest runs against SQLite
 * and against PostgreSQL and MariaDB servers, with each server also in a session that reads
 * backslashes differently. DbSinkFaultTest connects through a test driver that writes the calls it
 * receives to a log. DbSinkHungServerTest points real drivers at a server that never answers. Each
 * SetUp fixes the clock, so the dates in the expected text are constant.
 */
#include "delivery/db_sink.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "core/settings_keys.h"
#include "db/connection_string.h"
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
using Seconds = std::chrono::duration<double>;

// Compared character for character with the text the sink puts in its boxes, its status lines and
// the dead-letter file.
constexpr const char* kDisabled = "ODBC Mode temporarly disabled because of an error.";

// Renders bytes as upper-case hex, two digits per byte, high nibble first. For example, byte 0xA7
// gives kDigits[10] and kDigits[7], which is "A7". NUL and high bytes come out readable in failure
// messages and can be compared with the database's own hex output.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned char keeps bytes from 0x80 up from turning negative, so c >> 4 stays within
  // 0..15.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Splits text on CRLF and keeps only the pieces that end in one: "a\r\nb" gives {"a"}, and empty
// text gives no lines. Each dead-letter row is one CRLF-ended line, so the count of lines is the
// count of kept rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Built whole, so that a value keeps every byte, NUL included.
BarcodeRecord Record(std::string barcode, std::string code_type = "EAN-13") {
  // The time stamp, system time and scanner fields are the same for every test, so only the
  // barcode and code type differ from one row to the next.
  return BarcodeRecord{std::move(barcode), std::move(code_type), "03/02/05 14:05",
                       "14:05:09 02/03/05", "01AB00FF1020304000"};
}

// PostgreSQL also with standard_conforming_strings off, and MariaDB also with
// NO_BACKSLASH_ESCAPES: sessions that read backslashes in literals differently.
enum class Backend { kSqlite, kPostgres, kPostgresEscapes, kMariaDb, kMariaDbNoEscapes };

// The same behaviour on an embedded file database and on two servers.
class DbSinkTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Chooses the connection string for the backend, then resets the sink, the delivery switch and
  // the link, so that state left by an earlier test is not carried over.
  void SetUp() override {
    switch (GetParam()) {
      case Backend::kSqlite:
        db_ = test::SqliteConnectionString(dir_ / "rows.db");
        break;
      case Backend::kPostgres:
      case Backend::kPostgresEscapes: {
        // After this macro, pg holds the server's connection string, which is used below.
        VNT_REQUIRE_POSTGRES(pg);
        db_ = pg;
        if (GetParam() == Backend::kPostgresEscapes) {
          // Appended as a connection option, so every session this string opens has
          // standard_conforming_strings turned off.
          db_ += "ConnSettings=SET standard_conforming_strings=off;";
        }
        break;
      }
      case Backend::kMariaDb:
      case Backend::kMariaDbNoEscapes: {
        VNT_REQUIRE_MARIADB(maria);
        db_ = maria;
        if (GetParam() == Backend::kMariaDbNoEscapes) {
          // Adds NO_BACKSLASH_ESCAPES to whatever sql_mode the server already has, and does not
          // replace that mode.
          db_ += "INITSTMT={SET SESSION sql_mode=CONCAT(@@sql_mode,',NO_BACKSLASH_ESCAPES')};";
        }
        break;
      }
    }
    // The dead-letter file is written in the program directory, as Kept() shows. The fixed clock
    // makes the timestamp at the start of each dead-letter line known in advance.
    SetProgramDirectory(dir_.str());
    SetClockSource([] { return LocalTime{2005, 2, 3, 14, 5, 9, 0}; });
    sink_.ResetFailure();
    switches_.database.store(1);
    link_.SetDbErrorMode("MsgBox");
    link_.SetConnectionString(db_);
    // The process id and a per-process counter give each test its own table, so runs that share a
    // server do not collide.
    static int serial = 0;
    // Upper case: the template's text after VALUES is upper-cased, and MariaDB's table names
    // keep their case.
    table_ = "ROWS_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  // Drops the table only if SetUp got as far as naming it and choosing a database. The clock and
  // program directory are then restored, so later tests do not inherit them.
  void TearDown() override {
    if (!table_.empty() && !db_.empty()) RunSql(db_, {"DROP TABLE IF EXISTS " + table_});
    SetClockSource({});
    SetProgramDirectory("");
  }

  bool IsPostgres() const {
    return GetParam() == Backend::kPostgres || GetParam() == Backend::kPostgresEscapes;
  }
  bool IsMariaDb() const {
    return GetParam() == Backend::kMariaDb || GetParam() == Backend::kMariaDbNoEscapes;
  }
  // The binary column type each backend offers for arbitrary bytes.
  std::string BinaryType() const {
    return IsPostgres() ? "BYTEA" : IsMariaDb() ? "LONGBLOB" : "BLOB";
  }
  std::string HexOf(const std::string& column) const {
    // PostgreSQL has no hex(), so the value is cast to bytea, encoded and upper-cased to match the
    // form Hex() writes.
    return IsPostgres() ? "upper(encode(" + column + "::bytea, 'hex'))" : "hex(" + column + ")";
  }

  void Create(const std::string& columns) {
    RunSql(db_, {"CREATE TABLE " + table_ + " (" + columns + ")"});
  }
  SinkOutcome Store(const BarcodeRecord& record) { return sink_.Store(record); }
  // A SELECT without ORDER BY may return rows in any order, so both sides are sorted before they
  // are compared.
  Rows Sorted(const std::string& sql) const {
    Rows rows = QueryRows(db_, sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> DeadLetters() const {
    return Lines(test::ReadFile(dir_ / "ODBCFAIL.TXT"));
  }
  std::string Kept() const { return "Row kept in " + dir_.str() + "/ODBCFAIL.TXT"; }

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
  // These values cover quotes, backslashes, injection attempts closing with -- and #, LIKE
  // wildcards, brace tokens, the field name SYSTIME, parameter markers of ODBC and PostgreSQL, an
  // ODBC escape, an empty string and 1500 quotes. Each must be stored as it is, and none may be
  // expanded or run.
  const std::vector<std::string> barcodes = {
      "abc12",
      "it's",
      "back\\slash",
      "a\\'b",
      "'); DROP TABLE " + table_ + "; --",
      "\"; DROP TABLE " + table_ + "; #",
      "100%_",
      "{TAB}",
      "{day}",
      "SYSTIME",
      "?",
      "$1",
      "{fn UCASE('x')}",
      "x\\",
      "''",
      "",
      std::string(1500, '\''),
  };
  Rows expected;
  for (const std::string& barcode : barcodes) {
    // The code type carries quotes too, so a second field in the same statement is checked as
    // well.
    EXPECT_EQ(Store(Record(barcode, "Code 'A'")), SinkOutcome::kDelivered) << barcode;
    expected.push_back(
        {barcode, "Code 'A'", "03/02/05 14:05", "14:05:09 02/03/05", "01AB00FF1020304000"});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Sorted("SELECT code, kind, stamp, systime, scanner FROM " + table_), expected);
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_TRUE(ui_.AllLines().empty());
  // The switch is still 1 after every row, so the sink never turned itself off.
  EXPECT_EQ(switches_.database.load(), 1);
  // Opened by the first row and kept.
  EXPECT_TRUE(link_.IsConnected());
  // Every row was delivered, so nothing was ever written to the dead-letter file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ODBCFAIL.TXT"));
}

TEST_P(DbSinkTest, HostileBytesArriveByteExactInABinaryColumn) {
  // The session really reads backslashes the way the backend says.
  if (GetParam() == Backend::kPostgresEscapes) {
    EXPECT_EQ(QueryRows(db_, "SHOW standard_conforming_strings"), (Rows{{"off"}}));
  }
  if (GetParam() == Backend::kMariaDbNoEscapes) {
    EXPECT_NE(QueryRows(db_, "SELECT @@sql_mode")[0][0].find("NO_BACKSLASH_ESCAPES"),
              std::string::npos);
  }
  Create("code " + BinaryType() + ", kind TEXT");
  link_.SetStatementTemplate("INSERT INTO " + table_ +
                             " (code, kind) VALUES ('BARCODE', 'CODTYPE')");
  std::string high;
  // Holds all 128 bytes from 0x80 to 0xFF, none of which is valid UTF-8 on its own.
  for (int c = 0x80; c <= 0xFF; ++c) high.push_back(static_cast<char>(c));
  std::string long_mix;
  while (long_mix.size() < 1500) long_mix += std::string("'\\\"%;--\0\xFF", 9);
  // Cuts the last pattern partway through, so the value ends in the middle of the pattern.
  long_mix.resize(1500);
  const std::vector<std::string> barcodes = {
      "it's",
      "''",
      "\\",
      "\\'",
      "a\\'); --",
      "%_%",
      ";",
      "--",
      std::string("\0", 1),
      std::string("a\0b\0", 4),
      high,
      std::string("\x1B]0;title\x07", 10),
      long_mix,
  };
  Rows expected;
  for (const std::string& barcode : barcodes) {
    EXPECT_EQ(Store(Record(barcode)), SinkOutcome::kDelivered) << Hex(barcode);
    expected.push_back({Hex(barcode), std::to_string(barcode.size())});
  }
  std::sort(expected.begin(), expected.end());
  // Comparing hex and byte length, not the text, shows every byte arrived, NULs and bytes above
  // 0x7F included.
  EXPECT_EQ(Sorted("SELECT " + HexOf("code") + ", length(code) FROM " + table_), expected);
  // The code type column gets Record's default for every row.
  EXPECT_EQ(QueryRows(db_, "SELECT DISTINCT kind FROM " + table_), (Rows{{"EAN-13"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
}

TEST_P(DbSinkTest, NulInATextColumnIsStoredWhereTextCanHoldItAndRefusedWhereItCannot) {
  Create("code TEXT");
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  const std::string barcode("a\0b", 3);
  SinkOutcome outcome = Store(Record(barcode));
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  // SQLite and MariaDB text columns keep the NUL; "610062" is Hex of the three bytes a, NUL, b.
  if (!IsPostgres()) {
    EXPECT_EQ(outcome, SinkOutcome::kDelivered);
    EXPECT_EQ(QueryRows(db_, "SELECT " + HexOf("code") + " FROM " + table_), (Rows{{"610062"}}));
    return;
  }
  // A PostgreSQL text column cannot hold NUL: the row is refused with the reason and kept,
  // never stored cut short at the NUL.
  EXPECT_EQ(outcome, SinkOutcome::kKept);
  EXPECT_EQ(QueryRows(db_, "SELECT count(*) FROM " + table_), (Rows{{"0"}}));
  const std::string reason =
      "value 1 holds a NUL byte, which a PostgreSQL text column cannot store (a bytea column "
      "keeps every byte)";
  EXPECT_EQ(ui_.AllLines(), (std::vector<std::string>{"ODBC row not stored: " + reason, Kept()}));
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  // The dead-letter line shows the statement with its marker and not the value, and writes the NUL
  // as backslash-zero so the line stays readable.
  EXPECT_NE(dead[0].find("\t" + reason + "\tINSERT INTO " + table_ + " (code) VALUES (?)\ta\\0b\t"),
            std::string::npos)
      << dead[0];
}

TEST_P(DbSinkTest, ColumnNamedBarcodeStaysAndTheValuesPartExpandsTokens) {
  Create("barcode TEXT, note TEXT");
  link_.SetStatementTemplate("insert into " + table_ +
                             " (BARCODE, note) values ('BARCODE', '{day}/{month}/{year}{tab}abc')");
  Store(Record("MiXed{cr}"));
  // The barcode keeps its case and its own {cr}, because tokens are expanded only in the
  // template's text and not in a value.
  EXPECT_EQ(Sorted("SELECT barcode, note FROM " + table_),
            (Rows{{"MiXed{cr}", "03/02/2005\tABC"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, TextAroundAFieldInsideItsQuotesIsPartOfTheValue) {
  Create("code TEXT");
  // The text around the field inside the quotes becomes part of the value: it is upper-cased and
  // '' is read as one quote. The barcode itself is added unchanged, which gives "IT'S o'k/2005".
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('it''s BARCODE/{year}')");
  Store(Record("o'k"));
  EXPECT_EQ(Sorted("SELECT code FROM " + table_), (Rows{{"IT'S o'k/2005"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, TemplateWithoutValuesIsFilledAndUpperCasedWhole) {
  Create("code TEXT, kind TEXT");
  RunSql(db_, {"INSERT INTO " + table_ + " VALUES ('KEY', 'old')"});
  // This template has no VALUES, so the whole statement is upper-cased; that is why 'key' finds
  // the row stored as 'KEY'.
  link_.SetStatementTemplate("update " + table_ + " set kind = 'BARCODE' where code = 'key'");
  Store(Record("low'er"));
  // The value placed by the field keeps its own case and its quote.
  EXPECT_EQ(Sorted("SELECT code, kind FROM " + table_), (Rows{{"KEY", "low'er"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, ValueOutsideQuotesMustBeANumberOrTheRowIsKeptAside) {
  Create("n INTEGER, kind TEXT");
  // BARCODE stands outside quotes here, so a number is the only value the sink will accept for it.
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (n, kind) VALUES (BARCODE, 'CODTYPE')");
  EXPECT_EQ(Store(Record("42")), SinkOutcome::kDelivered);
  const std::string hostile = "1, 'x'); DROP TABLE " + table_ + "; --";
  // A refused value comes back as kKept, not as a failure.
  EXPECT_EQ(Store(Record(hostile)), SinkOutcome::kKept);
  EXPECT_EQ(Store(Record("-7")), SinkOutcome::kDelivered);
  // The rows sort as strings, so "-7" comes before "42".
  EXPECT_EQ(Sorted("SELECT n, kind FROM " + table_), (Rows{{"-7", "EAN-13"}, {"42", "EAN-13"}}));
  // Refused, not failed: no box, the sink stays on, the row is kept.
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  auto lines = ui_.AllLines();
  ASSERT_EQ(lines.size(), 2u);
  // rfind(prefix, 0) == 0 tests only that the line starts with this text; the rest of the reason
  // may vary.
  EXPECT_EQ(lines[0].rfind("ODBC row not stored: value \"" + hostile + "\" refused", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], Kept());
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\t" + hostile + "\tEAN-13\t"), std::string::npos) << dead[0];
}

TEST_P(DbSinkTest, FailedStatementReportsSwitchesOffAndKeepsEveryLaterRow) {
  Create("code TEXT");
  // The statement as the messages show it: markers, never values.
  const std::string statement = "INSERT INTO no_such_table_here (code) VALUES (?)";
  link_.SetStatementTemplate("INSERT INTO no_such_table_here (code) VALUES ('BARCODE')");
  EXPECT_EQ(Store(Record("it's\tx")), SinkOutcome::kKept);

  auto boxes = ui_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Error!");
  // The first box holds the driver's own diagnostic, which starts with a parenthesis.
  EXPECT_EQ(boxes[0].text[0], '(');
  EXPECT_NE(boxes[0].text.find("no_such_table_here"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[1].caption, "Error Report");
  EXPECT_EQ(boxes[1].style, unsigned{kMbOk | kMbSystemModal});
  EXPECT_EQ(boxes[1].text, "SQL Statement failed:\r\n" + statement + "\r\n\r\n" + kDisabled +
                               "\r\nCheck ODBC conn file named ODBCCON.TXT located in:\r\n" +
                               dir_.str() + "/");
  EXPECT_EQ(ui_.AllLines(),
            (std::vector<std::string>{"SQL Statement failed:", statement, kDisabled, Kept()}));
  // After a failed statement, the sink sets the delivery switch to 0.
  EXPECT_EQ(switches_.database.load(), 0);

  // Rows the delivery no longer hands to the switched-off sink are kept too...
  EXPECT_EQ(sink_.KeepSkippedRow(Record("later")), SinkOutcome::kKept);
  // ...until the user sets the switch again.
  sink_.ResetFailure();
  // After ResetFailure, a skipped row is no longer kept, and the call reports kDelivered.
  EXPECT_EQ(sink_.KeepSkippedRow(Record("after reset")), SinkOutcome::kDelivered);

  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 2u);
  // Each dead-letter line starts with the fixed clock's time as yyyy-mm-dd hh:mm:ss, then the
  // reason.
  EXPECT_EQ(dead[0].rfind("2005-02-03 14:05:09\tSQL Statement failed: (", 0), 0u) << dead[0];
  // Tabs inside fields are escaped so each row stays one line of tab-separated fields.
  EXPECT_NE(
      dead[0].find("\t" + statement +
                   "\tit's\\tx\tEAN-13\t03/02/05 14:05\t14:05:09 02/03/05\t01AB00FF1020304000"),
      std::string::npos)
      << dead[0];
  // Rows kept while the sink is off give a reason that says no attempt was made.
  EXPECT_EQ(dead[1].rfind(std::string("2005-02-03 14:05:09\tnot attempted: ") + kDisabled, 0), 0u)
      << dead[1];
  EXPECT_NE(dead[1].find("\tlater\t"), std::string::npos);
  EXPECT_EQ(ui_.AllLines().back(), Kept());
}

TEST_P(DbSinkTest, FailedConnectShowsTheMaskedStringSwitchesOffAndKeepsTheRowPrivately) {
  std::string bad;
  if (GetParam() == Backend::kSqlite) {
    // The database file sits in directories that do not exist, so the connect cannot succeed. A
    // password is appended so that masking has something to hide.
    bad = test::SqliteConnectionString(dir_ / "no" / "dir" / "x.db") + "PWD=s3cret;";
  } else {
    bad = db_;
    const std::string database = "DATABASE=vantrel";
    // The test server's connection string must name this database, or the replacement below would
    // not make the connect fail.
    ASSERT_NE(bad.find(database), std::string::npos) << bad;
    bad.replace(bad.find(database), database.size(), "DATABASE=no_such_database");
    // A braced value holding a semicolon checks that masking hides the whole value, not just the
    // part before the semicolon.
    bad += "PASSWORD={s3cret;x};";
  }
  link_.SetConnectionString(bad);
  link_.SetStatementTemplate("INSERT INTO t (code) VALUES ('BARCODE')");
  EXPECT_EQ(Store(Record("lost?")), SinkOutcome::kKept);

  const std::string shown = MaskPasswords(bad);
  // The masked string must not contain the password, or the checks below that compare against it
  // would prove nothing.
  ASSERT_EQ(shown.find("s3cret"), std::string::npos);
  auto boxes = ui_.Boxes();
  // The boxes shown are the connect message, the driver's diagnostic and the report that the sink
  // is disabled.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Unable to connect to DataSource [" + shown + "]");
  EXPECT_EQ(boxes[1].caption, "Error!");
  EXPECT_EQ(boxes[1].text[0], '(');
  // The box holds more than an empty parenthesised prefix, so the driver's reason is there.
  EXPECT_GT(boxes[1].text.size(), 7u) << "the driver's reason is shown";
  const std::string failed = "Connection to ODBC source " + shown + " failed!";
  EXPECT_EQ(boxes[2].text, failed + "\r\n" + kDisabled);
  EXPECT_EQ(boxes[2].caption, "Error Report");
  EXPECT_EQ(ui_.AllLines(), (std::vector<std::string>{failed, kDisabled, Kept()}));
  EXPECT_EQ(switches_.database.load(), 0);
  EXPECT_FALSE(link_.IsConnected());
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\tlost?\t"), std::string::npos);
  EXPECT_NE(dead[0].find(failed), std::string::npos);
  // No password anywhere: not in the file, a box or a status line.
  for (const std::string& secret :
       {std::string("s3cret"), std::string(IsMariaDb() ? "Pw-4-maria" : "s3cret")}) {
    EXPECT_EQ(test::ReadFile(dir_ / "ODBCFAIL.TXT").find(secret), std::string::npos);
    for (const auto& box : boxes) EXPECT_EQ(box.text.find(secret), std::string::npos) << box.text;
    for (const auto& line : ui_.AllLines()) EXPECT_EQ(line.find(secret), std::string::npos);
  }
  // The dead-letter file is the user's alone.
  struct stat info;
  ASSERT_EQ(::stat((dir_ / "ODBCFAIL.TXT").c_str(), &info), 0);
  // 0600 gives read and write to the owner and nothing to group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_P(DbSinkTest, EmptyConnectionFileGivesEmptyBrackets) {
  link_.SetConnectionString("");
  Store(Record("x"));
  ASSERT_FALSE(ui_.Boxes().empty());
  // With no connection string the message still appears, with nothing between the brackets.
  EXPECT_EQ(ui_.Boxes()[0].text, "Unable to connect to DataSource []");
  EXPECT_EQ(switches_.database.load(), 0);
}

TEST_P(DbSinkTest, CursorLeftBySelectIsClosedBeforeTheRowIsInserted) {
  Create("code TEXT");
  RunSql(db_,
         {"INSERT INTO " + table_ + " VALUES ('a')", "INSERT INTO " + table_ + " VALUES ('b')"});
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  // Opening and then running a SELECT directly leaves an open cursor on the statement the sink
  // goes on to use.
  ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
  ASSERT_EQ(link_.ExecuteStatement("select * from " + table_), SQL_SUCCESS);
  Store(Record("c"));
  // The new row is stored next to the existing ones, so the open cursor did not block the insert.
  EXPECT_EQ(Sorted("SELECT code FROM " + table_), (Rows{{"a"}, {"b"}, {"c"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
}

TEST_P(DbSinkTest, SuccessWithInfoCountsAsSuccess) {
  Create("code TEXT");
  if (IsPostgres()) {
    // Every insert raises a notice, so the driver answers SQL_SUCCESS_WITH_INFO.
    RunSql(db_, {"CREATE OR REPLACE FUNCTION " + table_ +
                     "_note() RETURNS trigger AS $$ BEGIN RAISE NOTICE 'noted'; RETURN NEW; END "
                     "$$ LANGUAGE plpgsql",
                 "CREATE TRIGGER " + table_ + "_t BEFORE INSERT ON " + table_ +
                     " FOR EACH ROW EXECUTE FUNCTION " + table_ + "_note()"});
    // A probe insert checks that the trigger really makes the driver answer with info before the
    // sink is tested. The probe row is left out of the count below.
    ASSERT_EQ(link_.OpenConnection(db_), SQL_SUCCESS);
    ASSERT_EQ(link_.ExecuteStatement("INSERT INTO " + table_ + " VALUES ('probe')"),
              SQL_SUCCESS_WITH_INFO);
  } else {
    // The connect answers with info when the completed connection string does not fit the
    // output buffer.
    link_.SetConnectionString(db_ + "PAD=" + std::string(1100, 'p') + ";");
  }
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  Store(Record("noted"));
  Store(Record("twice"));
  // Both rows count, so an answer with info was taken as success and not as a failure.
  EXPECT_EQ(QueryRows(db_, "SELECT count(*) FROM " + table_ + " WHERE code <> 'probe'"),
            (Rows{{"2"}}));
  EXPECT_TRUE(ui_.Boxes().empty());
  EXPECT_EQ(switches_.database.load(), 1);
  if (IsPostgres()) {
    // TearDown drops only the table, so the trigger function is dropped here as well.
    RunSql(db_, {"DROP TABLE " + table_, "DROP FUNCTION " + table_ + "_note()"});
  }
}

// A statement held up by the server (here by another session's lock) ends with the query
// timeout: the row is kept and the sink reports and switches off. (The sessions' escape
// settings play no part here.)
using DbSinkQueryTimeoutTest = DbSinkTest;

TEST_P(DbSinkQueryTimeoutTest, StatementTheServerHoldsUpEndsWithTheQueryTimeout) {
  Create("code TEXT");
  // Settings are read from a file in the temporary directory; the query timeout is set to 2
  // seconds.
  context_.settings.SetPath((dir_ / "vnt.ini").string(), dir_.str());
  context_.settings.WriteString(keys::kOdbcQueryTimeout.name, "2");
  // The SQLite driver's own wait (TIMEOUT) comes from the query timeout too.
  if (GetParam() == Backend::kSqlite) {
    // A plain string naming only the driver and the file, so the wait comes from the timeout
    // setting.
    db_ = "DRIVER={SQLite3};DATABASE=" + (dir_ / "rows.db").string() + ";";
  }
  link_.SetConnectionString(db_);
  link_.SetStatementTemplate("INSERT INTO " + table_ + " (code) VALUES ('BARCODE')");
  ASSERT_EQ(Store(Record("first")), SinkOutcome::kDelivered);

  auto start = std::chrono::steady_clock::now();
  {
    // A second session takes the lock and keeps it until the end of this block.
    test::HeldConnection holder(db_, true);
    if (IsPostgres()) {
      holder.Run("LOCK TABLE " + table_ + " IN ACCESS EXCLUSIVE MODE");
    } else if (IsMariaDb()) {
      holder.Run("LOCK TABLES " + table_ + " WRITE");
    } else {
      holder.Run("INSERT INTO " + table_ + " VALUES ('holder')");
    }
    // The clock starts again once the lock is held, so only the Store call is timed.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Store(Record("held up")), SinkOutcome::kKept);
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  // The bounds around the 2-second timeout show the statement waited for it and was not cut off by
  // it early or long after.
  EXPECT_GT(seconds, 1.5);
  // Ended by the query timeout itself (2 s), not by a driver's socket timeout behind it.
  EXPECT_LT(seconds, 5.0) << seconds;
  EXPECT_EQ(switches_.database.load(), 0);
  auto dead = DeadLetters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\tSQL Statement failed: ("), std::string::npos) << dead[0];
  EXPECT_NE(dead[0].find("\theld up\t"), std::string::npos) << dead[0];
  // Only the row stored before the lock is in the table.
  EXPECT_EQ(QueryRows(db_, "SELECT code FROM " + table_), (Rows{{"first"}}));
}

INSTANTIATE_TEST_SUITE_P(Databases, DbSinkTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres,
                                           Backend::kPostgresEscapes, Backend::kMariaDb,
                                           Backend::kMariaDbNoEscapes),
                         [](const ::testing::TestParamInfo<Backend>& param_info) {
                           // Gives each instantiation a readable name in the test output.
                           switch (param_info.param) {
                             case Backend::kSqlite:
                               return "SQLite";
                             case Backend::kPostgres:
                               return "PostgreSQL";
                             case Backend::kPostgresEscapes:
                               return "PostgreSQLBackslashEscapes";
                             case Backend::kMariaDb:
                               return "MariaDB";
                             default:
                               return "MariaDBNoBackslashEscapes";
                           }
                         });

// The escape variants are left out: as the comment above says, session escape settings play no
// part in the timeout.
INSTANTIATE_TEST_SUITE_P(Databases, DbSinkQueryTimeoutTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres, Backend::kMariaDb),
                         [](const ::testing::TestParamInfo<Backend>& param_info) {
                           switch (param_info.param) {
                             case Backend::kSqlite:
                               return "SQLite";
                             case Backend::kPostgres:
                               return "PostgreSQL";
                             default:
                               return "MariaDB";
                           }
                         });

// Through a driver of the tests' own that logs what it is asked to do.
class DbSinkFaultTest : public ::testing::Test {
 protected:
  // The switch is set on here only; each test that needs it again turns it back on itself.
  void SetUp() override {
    SetProgramDirectory(dir_.str());
    SetClockSource([] { return LocalTime{2005, 2, 3, 14, 5, 9, 0}; });
    context_.switches.database.store(1);
  }
  void TearDown() override {
    SetClockSource({});
    SetProgramDirectory("");
  }
  // A fresh connection with this plan (the sink connects on its next row).
  void Use(const std::string& plan, const std::string& values_part) {
    // Closing the connection makes the next Store connect with the new plan. Removing the log
    // means Logged sees only this case's calls.
    link_.CloseConnection();
    std::filesystem::remove(dir_ / "calls.log");
    link_.SetConnectionString(std::string("DRIVER={") + test::kFaultDriver + "};" + plan +
                              "LOG=" + (dir_ / "calls.log").string() + ";");
    link_.SetStatementTemplate("INSERT INTO T (A) VALUES " + values_part);
  }
  // Returns the logged lines that start with kind and a space, with that prefix removed.
  std::vector<std::string> Logged(const std::string& kind) const {
    std::vector<std::string> lines;
    std::istringstream calls(test::ReadFile(dir_ / "calls.log"));
    for (std::string line; std::getline(calls, line);) {
      if (line.rfind(kind + " ", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    }
    return lines;
  }

  test::TempDir dir_;
  test::RecordingContext context_;
  DbLink link_{context_};
  DbSink sink_{context_, link_};
};

TEST_F(DbSinkFaultTest, ValuesAreBoundNeverWrittenIntoTheStatement) {
  struct Case {
    const char* dbms;
    const char* values;  // the template's text after VALUES
    std::string barcode;
    const char* prepared;  // after VALUES
    std::vector<std::string> params;
  };
  const Case cases[] = {
      // "..." is a string on the MySQL family, so it takes a value there.
      {"MariaDB", "(\"BARCODE\")", "x\\", "(?)", {"1 1 12 2 785C"}},
      {"MySQL",
       "(\"BARCODE\", 'CODTYPE')",
       "\\\", ",
       "(?, ?)",
       {"1 1 12 4 5C222C20", "2 1 12 6 45414E2D3133"}},
      {"FaultDB", "('BARCODE')", "a\\'b", "(?)", {"1 1 12 4 615C2762"}},
      {"PostgreSQL",
       "(E'BARCODE', 'x''BARCODE')",
       "'",
       "(?, ?)",
       {"1 1 12 1 27", "2 1 12 3 582727"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + " " + c.values);
    Use(std::string("DBMS=") + c.dbms + ";", c.values);
    EXPECT_EQ(sink_.Store(BarcodeRecord::Make(c.barcode, "EAN-13", "", "", "")),
              SinkOutcome::kDelivered);
    // The driver is given exactly one prepared statement, with markers in place of the fields.
    EXPECT_EQ(Logged("PREPARED"),
              std::vector<std::string>{std::string("INSERT INTO T (A) VALUES ") + c.prepared});
    // One PARAM line per field is expected, in the order the fields occur.
    EXPECT_EQ(Logged("PARAM"), c.params);
    // Statements run directly are only the session's time limits on MySQL-family servers.
    for (const std::string& run : Logged("RUN")) EXPECT_EQ(run.rfind("SET SESSION ", 0), 0u) << run;
  }
  EXPECT_TRUE(context_.ui.Boxes().empty());
  EXPECT_EQ(context_.switches.database.load(), 1);
}

TEST_F(DbSinkFaultTest, WhatTheDriverOrTheTemplateCannotDoIsSaidAndTheRowKept) {
  struct Case {
    const char* name;
    const char* plan;
    const char* values;
    std::string headline;
  };
  const Case cases[] = {
      {"no prepared statements", "PREPARE=-1;DIAG=IM001;", "('BARCODE')",
       "The ODBC driver cannot prepare statements:"},
      {"no parameters", "BIND=-1;DIAG=HYC00;", "('BARCODE')",
       "The ODBC driver cannot bind values to a statement's parameters:"},
      {"prepare refused", "PREPARE=-1;DIAG=42000;", "('BARCODE')", "SQL Statement failed:"},
      {"a marker of the template's own", "NPARAMS=2;", "('BARCODE', ?)",
       "SQL Statement template cannot take the values: the driver counts 2 parameter markers in "
       "the statement, its fields make 1 (does the template hold a \"?\" of its own?)"},
      {"field in a quoted name", "", "(\"BARCODE\")",
       "SQL Statement template cannot take the values: a field stands inside \"...\" or `...`, "
       "which name a column or a table, not a value; put the field in single quotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case records into a fresh UI, so lines[0] is the headline of this case.
    test::ScopedRecordingUi ui(context_);
    // The dead-letter file and the switch are reset for each case, so each case sees exactly one
    // kept row and its own switch-off.
    std::filesystem::remove(dir_ / "ODBCFAIL.TXT");
    context_.switches.database.store(1);
    Use(c.plan, c.values);
    EXPECT_EQ(sink_.Store(BarcodeRecord::Make("secret'value", "EAN-13", "", "", "")),
              SinkOutcome::kKept);
    EXPECT_EQ(context_.switches.database.load(), 0);
    auto lines = ui.AllLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.headline);
    auto boxes = ui.Boxes();
    ASSERT_FALSE(boxes.empty());
    // The last box begins with the same headline as the status line.
    EXPECT_EQ(boxes.back().text.rfind(c.headline + "\r\n", 0), 0u) << boxes.back().text;
    auto dead = Lines(test::ReadFile(dir_ / "ODBCFAIL.TXT"));
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_NE(dead[0].find("\t" + c.headline), std::string::npos) << dead[0];
    EXPECT_NE(dead[0].find("\tsecret'value\t"), std::string::npos) << dead[0];
    // Nothing ever ran with the value written into the statement.
    EXPECT_TRUE(Logged("RUN").empty());
    // The value's text never appears in the driver's log.
    EXPECT_EQ(test::ReadFile(dir_ / "calls.log").find("secret"), std::string::npos);
  }
}

// A server that takes the connection and never answers: the connect gives up after the
// login timeout, the row goes to the dead-letter file, and when that file cannot be
// written the row counts as failed, so the scanner is not cleared.
class DbSinkHungServerTest : public DbSinkFaultTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DbSinkHungServerTest, ConnectEndsWithinTheLoginTimeout) {
  // The server accepts connections and never replies, so only the login timeout can end the
  // connect.
  test::SilentServer server;
  context_.settings.SetPath((dir_ / "vnt.ini").string(), dir_.str());
  context_.settings.WriteString(keys::kOdbcLoginTimeout.name, "2");
  const std::string connection = std::string("DRIVER={") + GetParam() +
                                 "};SERVER=127.0.0.1;PORT=" + std::to_string(server.port()) +
                                 ";DATABASE=x;UID=u;PWD=p4ss;";
  link_.SetConnectionString(connection);
  link_.SetStatementTemplate("INSERT INTO T (A) VALUES ('BARCODE')");

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sink_.Store(BarcodeRecord::Make("waiting", "EAN-13", "", "", "")), SinkOutcome::kKept);
  double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  // At least one connection was accepted, which shows the wait was spent on the silent server and
  // not on a refused connect.
  EXPECT_GE(server.accepted(), 1);
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 8.0);
  EXPECT_EQ(context_.switches.database.load(), 0);
  auto dead = Lines(test::ReadFile(dir_ / "ODBCFAIL.TXT"));
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_NE(dead[0].find("\tConnection to ODBC source " + MaskPasswords(connection) + " failed!"),
            std::string::npos)
      << dead[0];
  // Only the masked form of the connection string is written, so the password is absent.
  EXPECT_EQ(dead[0].find("p4ss"), std::string::npos);

  // The same with a dead-letter file that cannot be written: the row is neither stored nor
  // kept.
  std::filesystem::remove(dir_ / "ODBCFAIL.TXT");
  // A directory with the file's name makes the dead-letter write fail.
  std::filesystem::create_directory(dir_ / "ODBCFAIL.TXT");
  // The switch and the failure state are reset so that the sink tries to connect again, rather
  // than skipping the row.
  sink_.ResetFailure();
  context_.switches.database.store(1);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(sink_.Store(BarcodeRecord::Make("waiting", "EAN-13", "", "", "")),
            SinkOutcome::kFailed);
  seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 8.0);
  EXPECT_EQ(context_.ui.AllLines().back(),
            "Can't write file " + dir_.str() + "/ODBCFAIL.TXT: the barcode stays in the scanner.");
}

INSTANTIATE_TEST_SUITE_P(Drivers, DbSinkHungServerTest,
                         ::testing::Values("PostgreSQL Unicode", "MariaDB Unicode"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           const std::string name = param_info.param;
                           // Names each instantiation after the driver name up to its first space,
                           // so "PostgreSQL Unicode" gives "PostgreSQL".
                           return name.substr(0, name.find(' '));
                         });

}  // namespace
}  // namespace vnt
