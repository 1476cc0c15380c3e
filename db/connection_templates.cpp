#include "db/connection_templates.h"

#include "platform/dynlib.h"

namespace vnt {
namespace {

// A target's string: `before`, then the program directory when `uses_directory`, then `after`.
struct Target {
  const char* name;
  const char* before;
  bool uses_directory;
  const char* after;
};

// The odd details are deliberate and kept as users' stored strings know them: OPTION=16834
// for the local target, no final ";" on three of them, "Database=;" in mixed case, and the
// leading "ODBC; " of SQL Anywhere. The last three are the drivers a Linux user has
// (Debian's registered driver names); SQLite waits at most 5 s for a lock instead of the
// driver's default 100 s, so a busy file cannot stall the scanner worker.
constexpr Target kTargets[] = {
    {"Access", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;", false, ""},
    {"Access Exclusive", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;EXCLUSIVE=1;", false, ""},
    {"Access System Database", "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;SYSTEMDB=.mdw;",
     false, ""},
    {"Access System Database Exclusive",
     "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=;SYSTEMDB=.mdw;EXCLUSIVE=1;", false, ""},
    {"dBASE", "DRIVER={Microsoft dBASE Driver (*.dbf)};DRIVERID=277;DBQ=;", false, ""},
    {"Excel", "DRIVER={Microsoft Excel Driver (*.xls)};DRIVERID=790;DBQ=;DEFAULTDIR=", true, ";"},
    {"MyODBC LOCAL", "DRIVER={mySQL};SERVER=;OPTION=16834;DATABASE=", false, ""},
    {"MyODBC SERVER", "DRIVER={mySQL};SERVER=;PORT=3306;OPTION=131072;STMT=;DATABASE=;", false, ""},
    {"Sybase 12+", "DRIVER={SYBASE ASE ODBC Driver};SRVR=;", false, ""},
    {"Sybase 11", "DRIVER={SYBASE SYSTEM 11};SRVR=;", false, ""},
    {"Sybase 3.10", "DRIVER={INTERSOLV 3.10 32-BIT Sybase};SRVR=;", false, ""},
    {"Sybase SQL Anywhere", "ODBC; DRIVER=Sybase SQL Anywhere 5.0;DEFAULTDIR=", true, ";DBF=;DSN="},
    {"TEXT", "DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=;EXTENSIONS=asc,csv,tab,txt", false,
     ""},
    {"ORACLE", "DRIVER={Microsoft ODBC for Oracle};SERVER=;", false, ""},
    {"SQL Server", "DRIVER={SQL Server};SERVER=;Database=;", false, ""},
    {"SQLite3", "DRIVER={SQLite3};DATABASE=;TIMEOUT=5000;", false, ""},
    {"PostgreSQL", "DRIVER={PostgreSQL Unicode};SERVER=;PORT=;DATABASE=;", false, ""},
    {"MariaDB", "DRIVER={MariaDB Unicode};SERVER=;PORT=;DATABASE=;", false, ""},
};

}  // namespace

std::string BuildTargetConnectionString(std::string_view target_name) {
  for (const Target& t : kTargets) {
    if (target_name != t.name) continue;
    std::string text = t.before;
    if (t.uses_directory) text += ProgramDirectory();
    return text + t.after;
  }
  return "";
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const Target& t : kTargets) names.emplace_back(t.name);
  return names;
}

}  // namespace vnt
