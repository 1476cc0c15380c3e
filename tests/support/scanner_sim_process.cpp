/*
 * Runs scanner-sim as a child for tests. The constructor makes a private directory under /tmp,
 * starts the simulator with its device link and control socket there, and waits up to ten seconds
 * for a READY line on its standard output. ExposeAsPort points a port's environment variable at
 * the device link and saves the old value. The destructor stops the child, restores those
 * variables and removes the directory. Control and StateValue send one line over the control
 * socket and read one line back.
 */
#include "tests/support/scanner_sim_process.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace vnt::test {
namespace {

// Stored in place of an old value when the variable was unset, so the destructor unsets it instead
// of setting it.
constexpr const char* kUnset = "\x01";

// Reads one line from fd within the time limit.
bool ReadLine(int fd, std::string& line, int timeout_ms) {
  // Reads one byte per call so nothing past the newline is taken from fd; the newline itself is
  // dropped. A poll that times out or fails only rechecks the deadline. End of file or a read
  // error gives false.
  line.clear();
  auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    stop - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

std::string ScannerSimProcess::ExecutablePath() {
  // A non-empty VANTREL_SCANNER_SIM names the simulator; otherwise it is looked for beside the
  // running executable.
  if (const char* env = getenv("VANTREL_SCANNER_SIM"); env && *env) return env;
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string exe = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "./x";
  return exe.substr(0, exe.rfind('/') + 1) + "scanner-sim";
}

ScannerSimProcess::ScannerSimProcess(ScannerSimConfig config) {
  char tmpl[] = "/tmp/vnt-sim-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  device_path_ = dir_ + "/ttySIM";
  control_path_ = dir_ + "/control";
  std::vector<std::string> args = {ExecutablePath(),
                                   "--link",
                                   device_path_,
                                   "--control",
                                   control_path_,
                                   "--turnaround",
                                   std::to_string(config.turnaround_ms)};
  if (!config.fixture.empty()) args.insert(args.end(), {"--fixture", config.fixture});
  if (config.baud > 0) args.insert(args.end(), {"--baud", std::to_string(config.baud)});
  args.insert(args.end(), config.args.begin(), config.args.end());
  if (!child_.Start(args, {.out = ChildStream::Pipe()})) {
    error_ = child_.error();
    return;
  }
  // Only the first line is read, and our end is closed after it.
  const int out = child_.TakeStdout();
  std::string line;
  bool ready = ReadLine(out, line, 10000) && line.rfind("READY", 0) == 0;
  close(out);
  if (!ready) {
    error_ = "scanner-sim did not report READY (see its standard error)";
    Stop();
  }
}

ScannerSimProcess::~ScannerSimProcess() {
  Stop();
  // Restored in reverse order, so a variable exposed twice gets back the value it had before the
  // first call.
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second == kUnset) {
      unsetenv(it->first.c_str());
    } else {
      setenv(it->first.c_str(), it->second.c_str(), 1);
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void ScannerSimProcess::Stop() {
  child_.Stop(SIGTERM, std::chrono::seconds(3));
}

void ScannerSimProcess::ExposeAsPort(int port) {
  // Ports count from 0 here: port 0 sets VANTREL_SCL_COM1.
  std::string name = "VANTREL_SCL_COM" + std::to_string(port + 1);
  const char* old = getenv(name.c_str());
  saved_env_.emplace_back(name, old ? old : kUnset);
  setenv(name.c_str(), device_path_.c_str(), 1);
}

std::string ScannerSimProcess::Control(const std::string& line) {
  if (!running()) return "";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path is cut to fit sun_path, and the zeroed struct keeps its last byte as the terminator.
  std::strncpy(addr.sun_path, control_path_.c_str(), sizeof addr.sun_path - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
      ReadLine(fd, reply, 5000);
    }
  }
  close(fd);
  return reply;
}

long ScannerSimProcess::StateValue(const std::string& key) {
  // The blanks let the first and last pairs match like the rest, and keep " B=" from matching
  // inside "XB=". For the reply "A=1 B=22" and key B, strtol reads 22. A missing key, or the empty
  // reply Control gives on failure, yields -1.
  std::string state = " " + Control("STATE") + " ";
  auto at = state.find(" " + key + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(state.c_str() + at + key.size() + 2, nullptr, 10);
}

}  // namespace vnt::test
