/*
 * Tests LoadConnectionFile and SaveConnectionFile, which keep a connection string and a statement
 * template as the first two lines of ODBCCON.TXT in the program directory. Loading fills the
 * DbLink; saving checks that both texts can be read back before it replaces the file. The fixture
 * points the program directory at a temporary directory for each test. The DbLink is built on a
 * recording context, so status lines can be checked.
 */
#include "db/connection_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db/db_link.h"
#include "platform/dynlib.h"
#include "tests/support/recording_ui_port.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using test::ReadFile;
using test::WriteFile;

class ConnectionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramDirectory(dir_.str()); }
  // The program directory is process-wide, so it is cleared for the tests that follow.
  void TearDown() override { SetProgramDirectory(""); }

  std::filesystem::path File() const { return dir_ / "ODBCCON.TXT"; }

  test::TempDir dir_;
  test::RecordingContext context_;
  // Declared after context_, so it refers to an object that has already been built.
  test::RecordingUiPort& ui_ = context_.ui;
  DbLink link_{context_};
};

// Any line end is accepted, a leading byte-order mark is dropped, and lines after the second are
// ignored.
TEST_F(ConnectionFileTest, LoadReadsTwoLinesWhateverTheLineEnds) {
  struct Case {
    const char* name;
    std::string content;
    const char* connection;
    const char* statement;
  };
  const Case cases[] = {
      {"CR LF", "DSN=a;UID=;PWD=;\r\nINSERT INTO T(A) VALUES ('BARCODE')\r\n", "DSN=a;UID=;PWD=;",
       "INSERT INTO T(A) VALUES ('BARCODE')"},
      {"bare LF", "DSN=a;\nINSERT X\n", "DSN=a;", "INSERT X"},
      {"no final line end", "DSN=a;\r\nINSERT X", "DSN=a;", "INSERT X"},
      {"single line", "DSN=a;\r\n", "DSN=a;", ""},
      {"empty file", "", "", ""},
      {"third line ignored", "A\nB\nC\n", "A", "B"},
      {"empty first line", "\r\nINSERT X\r\n", "", "INSERT X"},
      // An editor's UTF-8 byte-order mark is not part of the connection string.
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "DSN=a;\r\nINSERT X\r\n",
       "DSN=a;", "INSERT X"},
      {"byte-order mark alone", "\xEF\xBB\xBF", "", ""},
      {"short first line", "AB", "AB", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both texts start as "old", so each case shows that a load replaces them even with empty
    // text.
    link_.SetConnectionString("old");
    link_.SetStatementTemplate("old");
    WriteFile(File(), c.content);
    LoadConnectionFile(context_, link_);
    EXPECT_EQ(link_.ConnectionString(), c.connection);
    EXPECT_EQ(link_.StatementTemplate(), c.statement);
  }
  // None of these files gives a status line.
  EXPECT_TRUE(ui_.Lines().empty());
}

// With no file, the texts already in the link stay as they are.
TEST_F(ConnectionFileTest, MissingFileKeepsBothTexts) {
  link_.SetConnectionString("DSN=kept;");
  link_.SetStatementTemplate("INSERT kept");
  LoadConnectionFile(context_, link_);
  EXPECT_EQ(link_.ConnectionString(), "DSN=kept;");
  EXPECT_EQ(link_.StatementTemplate(), "INSERT kept");
}

TEST_F(ConnectionFileTest, OverlongLineIsRefusedWithAStatusLineNotCut) {
  // A line of exactly kMaxTextLength characters (2047, as the message says) is kept; one character
  // more rejects that line instead of cutting it.
  const std::string longest(DbLink::kMaxTextLength, 'c');
  WriteFile(File(), longest + "\r\n" + std::string(DbLink::kMaxTextLength + 1, 's') + "\r\n");
  LoadConnectionFile(context_, link_);
  EXPECT_EQ(link_.ConnectionString(), longest);
  // The rejected line leaves the statement template empty.
  EXPECT_EQ(link_.StatementTemplate(), "");
  EXPECT_EQ(ui_.Lines(),
            std::vector<std::string>{
                "ODBCCON.TXT line 2 is longer than 2047 characters and was not used."});
}

TEST_F(ConnectionFileTest, SaveWritesCrLfLinesThatLoadBack) {
  ASSERT_TRUE(SaveConnectionFile(context_, "DRIVER={SQLite3};DATABASE=/x.db;",
                                 "INSERT INTO T VALUES ('BARCODE')"));
  EXPECT_EQ(ReadFile(File()),
            "DRIVER={SQLite3};DATABASE=/x.db;\r\nINSERT INTO T VALUES ('BARCODE')\r\n");
  struct stat info;
  ASSERT_EQ(stat(File().c_str(), &info), 0);
  // Mode 0600 on a new file, because the connection string may hold a password.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file may hold a password";

  // Replacing keeps the owner's permissions and leaves no temporary file behind.
  chmod(File().c_str(), 0640);
  ASSERT_TRUE(SaveConnectionFile(context_, "DSN=b;", ""));
  // An empty statement is still written as its own empty line.
  EXPECT_EQ(ReadFile(File()), "DSN=b;\r\n\r\n");
  ASSERT_EQ(stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Exactly one entry is left in the directory, so no temporary file remains after replacing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
  LoadConnectionFile(context_, link_);
  EXPECT_EQ(link_.ConnectionString(), "DSN=b;");
  EXPECT_EQ(link_.StatementTemplate(), "");
}

TEST_F(ConnectionFileTest, SaveRefusesTextsThatCouldNotBeReadBackAndKeepsTheFile) {
  WriteFile(File(), "DSN=old;\r\nINSERT old\r\n");
  struct Case {
    std::string connection;
    std::string statement;
    const char* status;
  };
  // Too long a text, or any CR or LF inside a text, could not be loaded back as two lines, so
  // nothing is written.
  const Case cases[] = {
      {std::string(DbLink::kMaxTextLength + 1, 'x'), "",
       "ODBCCON.TXT not written: line 1 is longer than 2047 characters."},
      {"DSN=a;", "INSERT\nDROP", "ODBCCON.TXT not written: line 2 holds a line break."},
      {"DSN=a;\r", "", "ODBCCON.TXT not written: line 1 holds a line break."},
  };
  for (const Case& c : cases) {
    test::ScopedRecordingUi ui(context_);
    EXPECT_FALSE(SaveConnectionFile(context_, c.connection, c.statement));
    EXPECT_EQ(ui.Lines(), std::vector<std::string>{c.status});
    // The old file is left byte for byte as it was.
    EXPECT_EQ(ReadFile(File()), "DSN=old;\r\nINSERT old\r\n");
  }
}

using ConnectionFileDeathTest = ConnectionFileTest;

TEST_F(ConnectionFileDeathTest, UnopenableFileEndsTheProcessWithStatusOne) {
  // Neither a directory nor a FIFO is read: the FIFO would block the start-up for good.
  std::filesystem::create_directory(File());
  // Loading prints "Can't open file" with the path and ends the process with status 1.
  EXPECT_EXIT(LoadConnectionFile(context_, link_), ::testing::ExitedWithCode(1),
              "Can't open file " + File().string() + "\n");
  std::filesystem::remove(File());
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  EXPECT_EXIT(LoadConnectionFile(context_, link_), ::testing::ExitedWithCode(1),
              "Can't open file " + File().string() + "\n");
  std::filesystem::remove(File());
  // Saving into a directory that does not exist fails the same way.
  SetProgramDirectory((dir_ / "missing").string());
  EXPECT_EXIT(SaveConnectionFile(context_, "DSN=a;", ""), ::testing::ExitedWithCode(1),
              "Can't open file " + (dir_ / "missing" / "ODBCCON.TXT").string() + "\n");
}

}  // namespace
}  // namespace vnt
