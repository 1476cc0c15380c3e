// One run of the built headless host against scanner-sim, three figures:
//  1. the whole manual read of 10 000 stored barcodes at 115 200 baud, from command 4
//     ("Requesting Data ...") to the line after the last log line, as a ratio to the wire
//     time of the stored packets' bytes (bytes x 10 / baud); goal at most 1.25;
//  2. the host's CPU time while auto mode polls the then empty scanner, as a share of one
//     core; goal under 0.5 %;
//  3. the host's peak resident memory after that read; goal under 40 MiB.
// Options: --count N (10000), --baud B (115200), --poll-seconds S (60).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host's standard output, line by line, with each line's arrival time.
class HostOutput {
 public:
  explicit HostOutput(int fd) : fd_(fd), reader_([this] { Read(); }) {}
  ~HostOutput() { reader_.join(); }

  // Waits for the `nth` (from 1) line equal to `line`; its arrival time.
  bool Await(const std::string& line, int nth, std::chrono::seconds timeout,
             Clock::time_point& at) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      int seen = 0;
      for (const auto& [text, when] : lines_) {
        if (text == line && ++seen == nth) {
          at = when;
          return true;
        }
      }
      return false;
    });
  }

 private:
  void Read() {
    std::string pending;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      auto now = Clock::now();
      pending.append(buffer, static_cast<size_t>(n));
      std::lock_guard lock(mutex_);
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string text = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        // Only the lines the benchmark waits for are kept.
        if (text.starts_with("Requesting") || text.starts_with("Data ") ||
            text.starts_with("Connected") || text.starts_with("Entering")) {
          lines_.emplace_back(std::move(text), now);
        }
      }
      cv_.notify_all();
    }
    close(fd_);
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Clock::time_point>> lines_;
  std::thread reader_;
};

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

bool Type(int fd, const std::string& line) {
  std::string text = line + "\n";
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  int baud = 115200;
  int poll_seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (opt == "--count") count = value;
    if (opt == "--baud") baud = value;
    if (opt == "--poll-seconds") poll_seconds = value;
  }

  vnt::test::TempDir dir;
  long long packet_bytes = 0;
  {
    std::ofstream out(dir / "bench.txt");
    for (int i = 0; i < count; ++i) {
      std::string data = std::to_string(4000000000000LL + i);
      out << "3 2024-05-06T07:08:09 " << data << "\n";
      // A stored packet: two head bytes, the data, the four time-stamp bytes.
      packet_bytes += 2 + static_cast<long long>(data.size()) + 4;
    }
  }
  {
    std::ofstream ini(dir / "vnt.ini");
    ini << "[VANTREL]\nCOM=COM1\nCOMBaudRate=" << baud << "\nLOG_DIR=" << (dir / "log").string()
        << "\nMULTI_FILE_MODE=1\n";
  }
  // The scanner answers with the common USB adapter's latency, 16 ms.
  vnt::test::ScannerSimProcess sim({.fixture = (dir / "bench.txt").string(), .turnaround_ms = 16});
  if (!sim.running()) {
    std::fprintf(stderr, "scanner-sim: %s\n", sim.error().c_str());
    return 1;
  }
  sim.ExposeAsPort(0);

  std::string program = std::string(VANTREL_PROGRAM_DIR) + "/vantrel";
  std::string settings = (dir / "vnt.ini").string();
  vnt::test::ChildProcess host;
  if (!host.Start({program, "--headless", "--settings", settings},
                  {.in = vnt::test::ChildStream::Pipe(), .out = vnt::test::ChildStream::Pipe()})) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  const pid_t pid = host.pid();
  const int input = host.stdin_fd();
  std::optional<vnt::test::ExitStatus> status;
  {
    HostOutput output(host.TakeStdout());
    Clock::time_point t_start, t_end, t_poll;
    Type(input, "connect");
    if (!output.Await("Connected.", 1, std::chrono::seconds(10), t_start)) {
      std::fprintf(stderr, "the host did not connect\n");
      host.Signal(SIGKILL);
      return 1;
    }
    const double wire = static_cast<double>(packet_bytes) * 10.0 / baud;
    Type(input, "read");
    auto limit = std::chrono::seconds(static_cast<long>(wire * 4) + 30);
    bool read_ok = output.Await("Requesting Data ...", 1, std::chrono::seconds(10), t_start) &&
                   output.Await("Data reading completed successfully.", 1, limit, t_end);
    if (!read_ok) {
      std::fprintf(stderr, "the read did not finish\n");
      host.Signal(SIGKILL);
      return 1;
    }
    const double elapsed = std::chrono::duration<double>(t_end - t_start).count();
    std::printf(
        "download    %6d barcodes at %6d baud: %8lld packet bytes, wire %7.3f s, read %7.3f s, "
        "ratio %.3f (goal <= 1.25)\n",
        count, baud, packet_bytes, wire, elapsed, elapsed / wire);

    Type(input, "clear");
    output.Await("Data Cleared Successfully.", 1, std::chrono::seconds(10), t_end);
    Type(input, "auto");
    output.Await("Entering Auto Mode ...", 1, std::chrono::seconds(10), t_poll);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // wake-up and first check done
    double cpu0 = CpuSeconds(pid);
    auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(poll_seconds));
    double cpu = CpuSeconds(pid) - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    std::printf(
        "idle poll   %6.1f s of auto mode on an empty scanner: CPU %.3f s, share %.3f %% "
        "of one core (goal < 0.5 %%)\n",
        wall, cpu, 100.0 * cpu / wall);
    long peak = PeakKiB(pid);
    std::printf("memory      peak resident %.1f MiB after the read (goal < 40 MiB)\n",
                static_cast<double>(peak) / 1024.0);

    host.Signal(SIGTERM);
    host.CloseStdin();
    status = host.Wait();
  }
  std::printf("host ended with status %d\n", status ? status->code : -1);
  return 0;
}
