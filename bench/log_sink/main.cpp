// Lines per second of the log-file sink against a plain C loop that opens the same kind of
// file, appends one line and closes it again, for every line. Both write the same lines to
// files in one scratch folder; the figure printed is the ratio sink / peer (goal >= 0.7).
//
//   bench_log_sink [lines]      (default 20000)

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/core_context.h"
#include "delivery/barcode_record.h"
#include "delivery/log_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunSink(const std::string& folder, int lines, const vnt::BarcodeRecord& record) {
  vnt::CoreContext context;
  vnt::LogSink sink(context);
  vnt::LogSettings settings;
  settings.dir = folder;
  settings.file = "SINK_$YEAR$MONTH$DAY.TXT";
  settings.halt_timer = "1";  // the default: the path is computed for every barcode
  sink.SetSettings(settings);
  sink.BeginRead();
  auto start = Clock::now();
  for (int i = 0; i < lines; ++i) {
    sink.Write(record);
    sink.FinishBarcode();
  }
  return lines / Seconds(start);
}

double RunPeer(const std::string& folder, int lines, const std::string& line) {
  const std::string path = folder + "/PEER.TXT";
  auto start = Clock::now();
  for (int i = 0; i < lines; ++i) {
    FILE* f = fopen(path.c_str(), "a");
    if (!f) {
      fprintf(stderr, "Can't open file %s\n", path.c_str());
      exit(1);
    }
    fputs(line.c_str(), f);
    fflush(f);
    fclose(f);
  }
  return lines / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
  char scratch[] = "/tmp/vantrel-bench-log-XXXXXX";
  if (!mkdtemp(scratch)) {
    perror("mkdtemp");
    return 1;
  }
  const std::string folder = scratch;

  const vnt::BarcodeRecord record{"4006381333931", "EAN-13", "02/03/05 14:05:09",
                                  vnt::SystemTimeText(), "01AB00FF1020304000"};
  const std::string line = vnt::LogLine(record, vnt::LogSettings{}) + "\r\n";

  // Alternate the two a few times and keep each one's best round, so that a burst of other
  // work on the machine does not decide the ratio.
  double sink = 0, peer = 0;
  for (int round = 0; round < 5; ++round) {
    peer = std::max(peer, RunPeer(folder, lines, line));
    sink = std::max(sink, RunSink(folder, lines, record));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  std::filesystem::remove_all(folder);

  printf("log sink (WriteLogLine, path computed per line): %.0f lines/s\n", sink);
  printf("peer (C loop: fopen append, fputs, fclose):       %.0f lines/s\n", peer);
  printf("ratio sink/peer: %.2f (goal >= 0.70)\n", sink / peer);
  return 0;
}
