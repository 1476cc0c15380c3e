// Rows per second of the database sink against unixODBC's isql running the same INSERT
// statements over the same driver and connection string, printed as a ratio.
//
//   bench_db_sink NAME CONNECTION_STRING GOAL [ROWS]
//
// The sink prepares its statement once and binds each row's values; isql gets the same rows
// as INSERT statements with the values written as literals. The ODBC configuration
// (ODBCSYSINI) comes from the environment; bench/db_sink/run sets it up. Both sides run
// alternately fifteen times and the median rate of each is compared with GOAL.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_context.h"
#include "db/db_link.h"
#include "delivery/barcode_record.h"
#include "delivery/db_sink.h"
#include "delivery/delivery_switches.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 15;

std::string Table(int round, const char* side) {
  return "bench_rows_" + std::string(side) + "_" + std::to_string(round);
}

std::string Template(const std::string& table) {
  return "INSERT INTO " + table +
         " (code, kind, stamp, systime, scanner) VALUES "
         "('BARCODE','CODTYPE','TIMESTAMP','SYSTIME','SCANNERID')";
}

vnt::BarcodeRecord Record(int i) {
  return vnt::BarcodeRecord::Make("40012345" + std::to_string(100000 + i) + "'x", "EAN-13",
                                  "03/02/05 14:05", vnt::SystemTimeText(), "01AB00FF1020304000");
}

// The row as an SQL literal for isql: quotes doubled (the values hold no backslash, so every
// server reads it the same).
std::string Literal(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += c;
  }
  return out + "'";
}

std::string IsqlStatement(const std::string& table, const vnt::BarcodeRecord& record) {
  std::string sql = "INSERT INTO " + table + " (code, kind, stamp, systime, scanner) VALUES (";
  const auto values = record.Values();
  for (size_t i = 0; i < values.size(); ++i) sql += (i ? "," : "") + Literal(values[i]);
  return sql + ")";
}

bool Run(vnt::DbLink& link, const std::string& sql) {
  vnt::DbResult rc = link.ExecuteStatement(sql);
  return rc == vnt::kDbSuccess || rc == vnt::kDbSuccessWithInfo;
}

bool Prepare(vnt::DbLink& link, const std::string& table) {
  link.ExecuteStatement("DROP TABLE " + table);
  return Run(link, "CREATE TABLE " + table +
                       " (code VARCHAR(64), kind VARCHAR(32), stamp VARCHAR(32), systime "
                       "VARCHAR(32), scanner VARCHAR(32))");
}

double SinkRate(vnt::CoreContext& context, vnt::DbLink& link, const std::string& connection,
                const std::string& table, int rows) {
  // The rows are made before the clock starts, as isql's input is.
  std::vector<vnt::BarcodeRecord> records;
  for (int i = 0; i < rows; ++i) records.push_back(Record(i));
  vnt::DbSink sink(context, link);
  vnt::DeliverySwitches& switches = context.switches;
  switches.database.store(1);
  link.SetStatementTemplate(Template(table));
  // The sink connects (and prepares) on first use; that is part of its cost, as isql's
  // connect is part of the peer's.
  link.CloseConnection();
  auto start = Clock::now();
  for (int i = 0; i < rows; ++i) {
    if (sink.Store(records[static_cast<size_t>(i)]) != vnt::SinkOutcome::kDelivered) {
      std::fprintf(stderr, "bench_db_sink: the sink did not store row %d\n", i);
      std::exit(1);
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  link.OpenConnection(connection);
  return rows / seconds;
}

double IsqlRate(const std::string& connection, const std::string& table, int rows) {
  std::string input;
  for (int i = 0; i < rows; ++i) input += IsqlStatement(table, Record(i)) + "\n";
  std::string command = "isql -b -3 -e -k '" + connection + "' >/dev/null";
  auto start = Clock::now();
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe || std::fwrite(input.data(), 1, input.size(), pipe) != input.size()) {
    std::fprintf(stderr, "bench_db_sink: cannot run isql\n");
    std::exit(1);
  }
  int status = pclose(pipe);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "bench_db_sink: isql failed (%d)\n", status);
    std::exit(1);
  }
  return rows / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_db_sink NAME CONNECTION_STRING GOAL [ROWS]\n");
    return 2;
  }
  const std::string name = argv[1];
  const std::string connection = argv[2];
  const double goal = std::atof(argv[3]);
  const int rows = argc > 4 ? std::atoi(argv[4]) : 1000;

  vnt::CoreContext context;
  vnt::DbLink link(context);
  link.SetDbErrorMode("NONE");
  link.SetConnectionString(connection);
  if (link.OpenConnection(connection) != vnt::kDbSuccess) {
    std::fprintf(stderr, "bench_db_sink: cannot connect: %s\n",
                 link.DriverDiagnosticText().c_str());
    return 1;
  }
  std::vector<double> sink, peer;
  for (int round = 0; round < kRounds; ++round) {
    if (!Prepare(link, Table(round, "sink")) || !Prepare(link, Table(round, "isql"))) {
      std::fprintf(stderr, "bench_db_sink: cannot create the tables: %s\n",
                   link.DriverDiagnosticText().c_str());
      return 1;
    }
    // Alternate which side goes first, so that drift in the machine's load or the disk's
    // flush times does not favour one side.
    if (round % 2 == 0)
      sink.push_back(SinkRate(context, link, connection, Table(round, "sink"), rows));
    peer.push_back(IsqlRate(connection, Table(round, "isql"), rows));
    if (round % 2 == 1)
      sink.push_back(SinkRate(context, link, connection, Table(round, "sink"), rows));
  }
  for (int round = 0; round < kRounds; ++round) {
    link.ExecuteStatement("DROP TABLE " + Table(round, "sink"));
    link.ExecuteStatement("DROP TABLE " + Table(round, "isql"));
  }
  std::sort(sink.begin(), sink.end());
  std::sort(peer.begin(), peer.end());
  const double ratio = sink[kRounds / 2] / peer[kRounds / 2];
  std::printf("%s: sink %.0f rows/s, isql %.0f rows/s, ratio %.2f (goal >= %.2f)%s, %d rows x %d\n",
              name.c_str(), sink[kRounds / 2], peer[kRounds / 2], ratio, goal,
              ratio >= goal ? "" : " MISSED", rows, kRounds);
  return 0;
}
