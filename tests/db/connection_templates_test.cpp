/*
 * Checks that BuildTargetConnectionString gives the fixed connection-string skeleton for each
 * named database target. The program directory fills the DEFAULTDIR of two targets, and any name
 * that does not match exactly gives an empty string. TargetNames is checked to list 18 names, each
 * of which gives a skeleton.
 */
#include "db/connection_templates.h"

#include <gtest/gtest.h>

#include "platform/dynlib.h"

namespace vnt {
namespace {

TEST(ConnectionTemplates, EveryTargetGivesItsSkeletonExactly) {
  // Fixes DEFAULTDIR to "/opt/vnt/"; the skeleton adds the trailing slash.
  SetProgramDirectory("/opt/vnt");
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Access", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;"},
      {"Access Exclusive", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;EXCLUSIVE=1;"},
      {"Access System Database", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;SYSTEMDB=.mdw;"},
      {"Access System Database Exclusive",
       "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;SYSTEMDB=.mdw;EXCLUSIVE=1;"},
      {"dBASE", "DRIVER={Microsoft dBASE Driver (*.dbf)};DRIVERID=277;DBQ=;"},
      {"Excel", "DRIVER={Microsoft Excel Driver (*.xls)};DRIVERID=790;DBQ=;DEFAULTDIR=/opt/vnt/;"},
      {"MyODBC LOCAL", "DRIVER={mySQL};SERVER=;OPTION=16834;DATABASE="},
      {"MyODBC SERVER", "DRIVER={mySQL};SERVER=;PORT=3306;OPTION=131072;STMT=;DATABASE=;"},
      {"Sybase 12+", "DRIVER={SYBASE ASE ODBC Driver};SRVR=;"},
      {"Sybase 11", "DRIVER={SYBASE SYSTEM 11};SRVR=;"},
      {"Sybase 3.10", "DRIVER={INTERSOLV 3.10 32-BIT Sybase};SRVR=;"},
      {"Sybase SQL Anywhere",
       "ODBC; DRIVER=Sybase SQL Anywhere 5.0;DEFAULTDIR=/opt/vnt/;DBF=;DSN="},
      {"TEXT", "DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=;EXTENSIONS=asc,csv,tab,txt"},
      {"ORACLE", "DRIVER={Microsoft ODBC for Oracle};SERVER=;"},
      {"SQL Server", "DRIVER={SQL Server};SERVER=;Database=;"},
      {"SQLite3", "DRIVER={SQLite3};DATABASE=;TIMEOUT=5000;"},
      {"PostgreSQL", "DRIVER={PostgreSQL Unicode};SERVER=;PORT=;DATABASE=;"},
      {"MariaDB", "DRIVER={MariaDB Unicode};SERVER=;PORT=;DATABASE=;"},
      // Names match exactly: letter case and blanks count.
      {"access", ""},
      {"Access ", ""},
      {"SQLITE3", ""},
      {"Excel\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildTargetConnectionString(c.name), c.expected) << "target \"" << c.name << "\"";
  }
  // 18 matches the non-empty cases above.
  EXPECT_EQ(TargetNames().size(), 18u);
  for (const std::string& name : TargetNames()) {
    EXPECT_NE(BuildTargetConnectionString(name), "") << name;
  }
  // The program directory is process-wide, so it is cleared for the tests that follow.
  SetProgramDirectory("");
}

}  // namespace
}  // namespace vnt
