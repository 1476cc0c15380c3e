// Times sclReadData plus every sclGetPacket (two calls per barcode, as the download makes
// them) against scanner-sim at the device's default 16 ms turnaround, and prints the ratio
// to the wire time of the packet bytes themselves: bytes x 10 / baud, the least any
// protocol must move. Goal: at most 1.15.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/scanner/scl_test_library.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using vnt::test::ScannerSimProcess;
using vnt::test::SclLibrary;

bool Run(int count, int baud, double& ratio) {
  vnt::test::TempDir dir;
  const auto fixture = (dir / "bench.txt").string();
  {
    std::ofstream out(fixture);
    // EAN-13 with a time stamp: 19-byte packets, the common case.
    for (int i = 0; i < count; ++i) out << "3 2024-05-06T07:08:09 " << 4000000000000LL + i << "\n";
  }
  ScannerSimProcess sim({.fixture = fixture, .turnaround_ms = 16});
  if (!sim.running()) {
    std::fprintf(stderr, "%s\n", sim.error().c_str());
    return false;
  }
  sim.ExposeAsPort(0);
  SclLibrary scl(SclLibrary::Path("libscl135.so"));
  if (!scl.handle || scl.sclInit(0, baud) != 0) {
    std::fprintf(stderr, "cannot open the scanner: %s\n", scl.error.c_str());
    return false;
  }
  scl.sclSetRetryCount(5);
  auto start = std::chrono::steady_clock::now();
  int n = scl.sclReadData();
  long long bytes = 0;
  unsigned char packet[1024];
  for (int i = 0; i < n; ++i) {
    int length = scl.sclGetPacket(packet, i, 0);
    bytes += scl.sclGetPacket(packet, i, length);
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (n != count) {
    std::fprintf(stderr, "read %d of %d barcodes\n", n, count);
    return false;
  }
  double wire = static_cast<double>(bytes) * 10.0 / baud;
  ratio = elapsed / wire;
  std::printf(
      "scl_download %6d barcodes at %6d baud: %8lld packet bytes, wire %7.3f s, "
      "download %7.3f s, ratio %.3f (goal <= 1.15)\n",
      count, baud, bytes, wire, elapsed, ratio);
  return true;
}

}  // namespace

int main() {
  double worst = 0;
  const struct {
    int count;
    int baud;
  } cases[] = {{1000, 9600}, {10000, 115200}};
  for (const auto& c : cases) {
    double ratio = 0;
    if (!Run(c.count, c.baud, ratio)) return 1;
    if (ratio > worst) worst = ratio;
  }
  std::printf("scl_download worst ratio %.3f %s\n", worst,
              worst <= 1.15 ? "(within goal)" : "(ABOVE GOAL)");
  return 0;
}
