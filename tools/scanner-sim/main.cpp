// scanner-sim: a memory barcode scanner on a pseudo-terminal, for tests and demos.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/scanner-sim/sim_server.h"

namespace {

// Printed to standard error for both --help and bad arguments.
void Usage() {
  std::fprintf(stderr,
               "usage: scanner-sim --link PATH [--control SOCKET] [--fixture FILE]\n"
               "                   [--baud N] [--turnaround MS] [--fault SPEC]...\n"
               "                   [--id HEX16] [--sw-version TEXT] [--battery ok|low]\n"
               "                   [--clock YYYY-MM-DDTHH:MM:SS] [--rtc N]\n"
               "Prints \"READY <pty>\" once the device can be opened at PATH.\n");
}

}  // namespace

int main(int argc, char** argv) {
  vnt::sim::SimOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option given as the last argument with no value ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "scanner-sim: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--link") {
      options.link_path = value();
    } else if (arg == "--control") {
      options.control_path = value();
    } else if (arg == "--fixture") {
      options.fixture_path = value();
    } else if (arg == "--baud") {
      // atoi gives 0 for text it cannot read. Negative baud or turnaround values are refused after
      // the loop.
      options.baud = std::atoi(value().c_str());
    } else if (arg == "--turnaround") {
      options.turnaround_ms = std::atoi(value().c_str());
    } else if (arg == "--fault") {
      // --fault may be repeated, and the specs are kept in the order given.
      options.faults.push_back(value());
    } else if (arg == "--id") {
      options.id = value();
    } else if (arg == "--sw-version") {
      options.sw_version = value();
    } else if (arg == "--battery") {
      // Any value other than "low" means the battery is fine.
      options.battery_low = value() == "low";
    } else if (arg == "--clock") {
      options.clock = value();
    } else if (arg == "--rtc") {
      // Only the low byte is kept: 300 becomes 44.
      options.rtc = std::atoi(value().c_str()) & 0xFF;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "scanner-sim: unknown argument %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }
  if (options.link_path.empty() || options.baud < 0 || options.turnaround_ms < 0) {
    Usage();
    return 2;
  }
  vnt::sim::SimServer server;
  std::string error;
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "scanner-sim: %s\n", error.c_str());
    return 1;
  }
  // READY is printed only after Start succeeds, and it is flushed because standard output is
  // block-buffered when it is a pipe.
  std::printf("READY %s\n", server.slave_path().c_str());
  std::fflush(stdout);
  server.Run();
  return 0;
}
