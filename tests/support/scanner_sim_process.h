#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace vnt::test {

struct ScannerSimConfig {
  std::string fixture;            // barcode fixture file; "" for an empty scanner
  int turnaround_ms = 2;          // short, so tests run fast (the device default is 16)
  int baud = 0;                   // pacing rate; 0 follows the rate the host sets
  std::vector<std::string> args;  // more scanner-sim arguments, e.g. {"--fault", "stall:1"}
};

// A scanner-sim process on a pseudo-terminal in a private temporary directory, stopped
// when the object goes away.
//
//   ScannerSimProcess sim({.fixture = FixturePath("barcodes.txt")});
//   ASSERT_TRUE(sim.running()) << sim.error();
//   sim.ExposeAsPort(0);            // sclInit(0, ...) now opens this device
//   sim.Control("ADD 3 - 4006381333931");
class ScannerSimProcess {
 public:
  explicit ScannerSimProcess(ScannerSimConfig config = {});
  ~ScannerSimProcess();
  ScannerSimProcess(const ScannerSimProcess&) = delete;
  ScannerSimProcess& operator=(const ScannerSimProcess&) = delete;

  bool running() const { return child_.running(); }
  const std::string& error() const { return error_; }
  // The device's path (a symbolic link to the pty) and the control socket.
  const std::string& device_path() const { return device_path_; }
  const std::string& control_path() const { return control_path_; }

  // One control-channel command ("COUNT", "STATE", "ADD ...", "FAULT ...", see
  // docs/scl-protocol.md); returns the reply line, or "" when the emulator did not answer.
  std::string Control(const std::string& line);
  // A value from the STATE reply ("count", "asleep", "clears", ...), or -1.
  long StateValue(const std::string& key);

  // Points port number `port` (0 is COM1) of the scl library at this device by setting
  // VANTREL_SCL_COM<port + 1>; the previous value comes back when the object goes away.
  void ExposeAsPort(int port);

  void Stop();

  // scanner-sim beside the test executable, or $VANTREL_SCANNER_SIM.
  static std::string ExecutablePath();

 private:
  ChildProcess child_;
  std::string dir_;
  std::string device_path_;
  std::string control_path_;
  std::string error_;
  std::vector<std::pair<std::string, std::string>> saved_env_;  // name, old value ("\x01": unset)
};

}  // namespace vnt::test
