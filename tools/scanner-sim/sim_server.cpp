/*
 * Runs the emulator in one thread: Start() configures a ScannerDevice from the options and a
 * fixture file, opens the pty line and an optional Unix control socket, and installs signal
 * handlers; Run() then polls the pty master, the listener and each control client. ReadLine()
 * parses requests from the master, OnRequest() has the device answer them and queues the encoded,
 * fault-altered frames in tx_, and PumpTx() writes those bytes no faster than one byte time each,
 * honouring turnaround, stalls and hang-ups. Control clients send newline-terminated text commands
 * that Command() applies to the device and the fault plan.
 */
#include "tools/scanner-sim/sim_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "libs/scl/scl_protocol.h"

namespace vnt::sim {
namespace {

// Set only from the signal handler; Run() checks it on each loop turn.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

// Accepts exactly 16 hex digits and turns each pair into one byte, first pair first: "01" then
// "02" give 0x01, 0x02.
bool ParseId(const std::string& hex, std::array<uint8_t, 8>& out) {
  if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return true;
}

}  // namespace

bool SimServer::Start(const SimOptions& options, std::string& error) {
  options_ = options;
  // The first bad fault spec aborts start-up with the plan's error.
  for (const auto& spec : options.faults) {
    if (!faults_.Add(spec, error)) return false;
  }
  if (!options.id.empty()) {
    std::array<uint8_t, 8> id;
    if (!ParseId(options.id, id)) {
      error = "--id takes 16 hexadecimal digits";
      return false;
    }
    device_.SetIdentity(id);
  }
  // Version strings longer than 16 characters are cut to 16.
  if (!options.sw_version.empty()) device_.SetSoftwareVersion(options.sw_version.substr(0, 16));
  device_.SetBatteryLow(options.battery_low);
  if (!options.clock.empty()) {
    scl::DeviceTime t;
    if (!scl::ParseDeviceTime(options.clock, t)) {
      error = "--clock takes YYYY-MM-DDTHH:MM:SS";
      return false;
    }
    device_.SetNow(t);
  }
  if (options.rtc >= 0) device_.SetParam(35, static_cast<uint8_t>(options.rtc));
  if (!options.fixture_path.empty()) {
    std::ifstream in(options.fixture_path);
    if (!in) {
      error = "cannot read " + options.fixture_path;
      return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      // Skipped lines are still counted, so error line numbers match the file.
      if (text.empty() || text[0] == '#') continue;
      StoredBarcode barcode;
      if (!ParseBarcodeLine(text, barcode, error)) {
        error = options.fixture_path + ":" + std::to_string(number) + ": " + error;
        return false;
      }
      // Fixture barcodes without a stamp take the device clock, which --clock has already set
      // above.
      device_.Add(std::move(barcode));
    }
  }
  if (!line_.Create(options.link_path, error)) return false;
  if (!options.control_path.empty()) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused before
    // strcpy.
    if (options.control_path.size() >= sizeof addr.sun_path) {
      error = "control socket path too long";
      return false;
    }
    strcpy(addr.sun_path, options.control_path.c_str());
    // Removes a socket file left at the path so bind can succeed.
    unlink(options.control_path.c_str());
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 8) != 0) {
      error = "cannot listen on " + options.control_path + ": " + strerror(errno);
      return false;
    }
  }
  // No SA_RESTART flag, so a signal makes poll() in Run() fail and the loop re-checks g_stop at
  // once.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Writes to a control client that has gone then fail with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// Ten bit times per byte: at 9600 baud, 10'000'000'000 / 9600 ns is about 1.04 ms; an explicit
// --baud wins over the host's rate.
SimServer::Clock::duration SimServer::ByteTime() const {
  int baud = options_.baud > 0 ? options_.baud : line_.HostBaud();
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(10'000'000'000LL / baud));
}

void SimServer::Run() {
  while (!g_stop && !quit_) {
    // Sends what is due first, so the poll timeout can be set to wake for the next byte.
    auto next = PumpTx();
    std::vector<pollfd> fds;
    fds.push_back({line_.master(), POLLIN, 0});
    if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    for (auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
    int timeout = 200;
    if (!tx_.empty()) {
      auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now());
      // Rounds the wait up to whole milliseconds within 0-200; with nothing queued poll waits 200
      // ms.
      timeout = static_cast<int>(std::clamp<long long>((wait.count() + 999) / 1000, 0, 200));
    }
    int r = poll(fds.data(), fds.size(), timeout);
    if (r < 0) continue;
    if (fds[0].revents & POLLIN) ReadLine();
    // Serve the clients that were polled before accepting new ones.
    const size_t base = listen_fd_ >= 0 ? 2 : 1;
    // Only the first `polled` clients have a pollfd; any accepted later this turn are kept
    // untouched.
    const size_t polled = fds.size() - base;
    std::vector<Client> keep;
    for (size_t i = 0; i < clients_.size(); ++i) {
      // Clients for which ServeClient returns false are closed and left out of the new list.
      if (i < polled && fds[base + i].revents && !ServeClient(clients_[i])) {
        close(clients_[i].fd);
      } else {
        keep.push_back(clients_[i]);
      }
    }
    clients_ = std::move(keep);
    if (listen_fd_ >= 0 && (fds[1].revents & POLLIN)) AcceptClient();
  }
  for (auto& c : clients_) close(c.fd);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(options_.control_path.c_str());
  }
}

void SimServer::ReadLine() {
  uint8_t chunk[4096];
  for (;;) {
    // Reads until the master returns nothing more, parsing every frame found in each chunk.
    ssize_t n = read(line_.master(), chunk, sizeof chunk);
    if (n <= 0) return;
    auto now = Clock::now();
    // With no partial frame buffered, the earliest this frame's bytes could have started is when
    // this chunk was read.
    if (parser_.Empty()) frame_start_ = now;
    parser_.Feed(chunk, static_cast<size_t>(n));
    scl::Frame frame;
    for (;;) {
      size_t before = parser_.Pending();
      auto result = parser_.Next(frame);
      if (result == scl::FrameParser::Result::kNeedMore) break;
      if (result != scl::FrameParser::Result::kFrame) continue;  // damaged requests are ignored
      // A request counts as received once its last byte would have crossed the wire.
      size_t used = before - parser_.Pending();
      // Example: a 12-byte request at 9600 baud whose first byte came at t completes about 12.5 ms
      // later, or now if that is later.
      auto complete = std::max(now, frame_start_ + ByteTime() * static_cast<long>(used));
      OnRequest(frame, complete);
      frame_start_ = now;
    }
  }
}

void SimServer::OnRequest(const scl::Frame& request, Clock::time_point complete) {
  // A new request cancels whatever the device had not yet begun to send.
  while (tx_.size() > (front_started_ ? 1u : 0u)) tx_.pop_back();
  // The unknown-command fault is drawn once per request, before the device handles it.
  bool unknown = faults_.NextRequestUnknown();
  auto frames = device_.Handle(request, unknown, faults_);
  auto start = complete + std::chrono::milliseconds(options_.turnaround_ms);
  for (auto& frame : frames) {
    auto f = faults_.NextFrame();
    // Each reply frame draws its own faults; this one flips the command's low bit.
    if (f.wrong_command) frame.command = static_cast<uint8_t>(frame.command ^ 0x01);
    auto bytes = scl::EncodeFrame(frame);
    if (f.bad_checksum) bytes.back() ^= 0x5A;
    // Removes one byte from the middle of the frame.
    if (f.drop) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    if (f.noise) bytes[0] = 0x55;  // a stray byte where the frame should start
    Segment seg;
    seg.bytes = std::move(bytes);
    seg.not_before = start;
    seg.pause = std::chrono::milliseconds(f.stall_ms);
    // A hang-up fault cuts the line after half the frame's bytes.
    if (f.hangup) seg.hangup_at = seg.bytes.size() / 2;
    tx_.push_back(std::move(seg));
    // Only the first frame waits for the turnaround; the rest start as soon as the line is free.
    start = Clock::time_point{};  // following frames go straight after
    ++frames_sent_;
  }
}

SimServer::Clock::time_point SimServer::PumpTx() {
  while (!tx_.empty()) {
    auto now = Clock::now();
    Segment& seg = tx_.front();
    const auto byte_time = ByteTime();
    if (!front_started_) {
      // A segment starts no earlier than its own time, the end of the previous segment and one
      // byte time ago, plus any stall; clearing pause and storing begin keep a stall from being
      // added again on later calls.
      auto begin = std::max({seg.not_before, line_free_, now - byte_time}) + seg.pause;
      seg.pause = {};
      seg.not_before = begin;
      if (begin > now) return begin;
      front_started_ = true;
      // Starting one byte time back makes the first byte due at once on an idle line.
      front_start_ = std::max(begin, now - byte_time);  // an idle line starts now
      front_sent_ = 0;
      stuck_since_ = {};
    }
    size_t limit = std::min(seg.bytes.size(), seg.hangup_at);
    // Bytes due so far are whole byte times elapsed, capped at the hang-up point: 3.5 byte times
    // allow 3 bytes.
    size_t due = static_cast<size_t>((now - front_start_) / byte_time);
    size_t target = std::min(limit, due);
    if (target > front_sent_) {
      ssize_t n = write(line_.master(), seg.bytes.data() + front_sent_, target - front_sent_);
      if (n > 0) {
        front_sent_ += static_cast<size_t>(n);
        stuck_since_ = {};
      } else if (n < 0 && errno == EAGAIN) {
        // Nobody reads the line (the host closed the port): after a second, forget it.
        if (stuck_since_ == Clock::time_point{}) stuck_since_ = now;
        if (now - stuck_since_ > std::chrono::seconds(1)) {
          // Discards what the host left unread and all queued output, so the line is empty when
          // the host opens it again.
          line_.FlushHostInput();
          tx_.clear();
          front_started_ = false;
          return Clock::now();
        }
        return now + std::chrono::milliseconds(5);
      }
    }
    // Drops queued output and any partial request, then rebuilds the pty behind the link; if that
    // fails Run() ends.
    if (front_sent_ == seg.hangup_at) {
      std::string error;
      ++hangups_;
      tx_.clear();
      front_started_ = false;
      parser_.Clear();
      if (!line_.Hangup(error)) {
        std::fprintf(stderr, "scanner-sim: %s\n", error.c_str());
        quit_ = true;
      }
      return Clock::now();
    }
    if (front_sent_ < seg.bytes.size())
      return front_start_ + byte_time * static_cast<long>(front_sent_ + 1);
    // Records when this segment's last byte ends, so the next segment starts no earlier.
    line_free_ = front_start_ + byte_time * static_cast<long>(seg.bytes.size());
    tx_.pop_front();
    front_started_ = false;
  }
  return Clock::now() + std::chrono::milliseconds(200);
}

void SimServer::AcceptClient() {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) clients_.push_back({fd, {}});
}

bool SimServer::ServeClient(Client& client) {
  char chunk[4096];
  ssize_t n = read(client.fd, chunk, sizeof chunk);
  // End of file or a real error means the client is gone; EAGAIN and EINTR leave the buffer as it
  // is.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
  if (n > 0) client.input.append(chunk, static_cast<size_t>(n));
  // A client that sends over 1 MiB without a newline is dropped.
  if (client.input.size() > 1 << 20) return false;
  size_t eol;
  while ((eol = client.input.find('\n')) != std::string::npos) {
    std::string line = client.input.substr(0, eol);
    client.input.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string reply = Command(line) + "\n";
    // Replies are short; the client reads each before sending its next line.
    size_t off = 0;
    while (off < reply.size()) {
      ssize_t w = write(client.fd, reply.data() + off, reply.size() - off);
      if (w > 0) {
        off += static_cast<size_t>(w);
      } else if (w < 0 && errno == EAGAIN) {
        pollfd p{client.fd, POLLOUT, 0};
        // Waits up to a second for the socket to take more; a client that does not read is
        // dropped.
        if (poll(&p, 1, 1000) <= 0) return false;
      } else {
        return false;
      }
    }
  }
  return true;
}

std::string SimServer::Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  // Verbs are case-insensitive; the rest of the line loses only one leading space.
  for (auto& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (verb == "ADD") {
    StoredBarcode barcode;
    std::string error;
    if (!ParseBarcodeLine(rest, barcode, error)) return "ERR " + error;
    device_.Add(std::move(barcode));
    return "OK " + std::to_string(device_.Count());
  }
  if (verb == "COUNT") return std::to_string(device_.Count());
  if (verb == "CLEAR") {
    device_.Clear();
    return "OK";
  }
  if (verb == "STATE") {
    return device_.StateLine() + " hangups=" + std::to_string(hangups_) +
           " frames_sent=" + std::to_string(frames_sent_) +
           " host_baud=" + std::to_string(line_.HostBaud()) + " faults=" + faults_.Describe();
  }
  if (verb == "FAULT") {
    // Otherwise each space-separated spec is added in turn; the first bad one stops with its error
    // and keeps those added before it.
    if (rest == "none" || rest.empty()) {
      faults_.Clear();
      return "OK";
    }
    std::string error;
    std::istringstream specs(rest);
    std::string spec;
    while (specs >> spec) {
      if (!faults_.Add(spec, error)) return "ERR " + error;
    }
    return "OK";
  }
  if (verb == "PARAM") {
    int number = -1, value = -1;
    std::istringstream args(rest);
    if (!(args >> number) || number < 0 || number > 255) return "ERR parameter 0-255";
    // With no value, PARAM replies with the parameter's current decimal value.
    if (!(args >> value)) return std::to_string(device_.Param(number));
    if (value < 0 || value > 255) return "ERR value 0-255";
    device_.SetParam(number, static_cast<uint8_t>(value));
    return "OK";
  }
  if (verb == "BATTERY") {
    if (rest != "ok" && rest != "low") return "ERR battery ok|low";
    device_.SetBatteryLow(rest == "low");
    return "OK";
  }
  if (verb == "TIME") {
    if (rest.empty()) return scl::FormatDeviceTime(device_.Now()).replace(10, 1, "T");
    scl::DeviceTime t;
    if (!scl::ParseDeviceTime(rest, t)) return "ERR time YYYY-MM-DDTHH:MM:SS";
    device_.SetNow(t);
    return "OK";
  }
  if (verb == "PATH") return line_.slave_path();
  if (verb == "QUIT") {
    // Run() stops before its next poll.
    quit_ = true;
    return "OK";
  }
  return "ERR unknown command";
}

}  // namespace vnt::sim
