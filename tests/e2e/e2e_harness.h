#pragma once

// What the end-to-end tests share: the built `vantrel --headless` as a child process with
// its output in files, and a fixture with a scanner-sim, a settings file and a log folder.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scanner_sim_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::test::e2e {


namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

inline Lines SplitLines(const std::string& text, const char* end = "\n") {
  Lines lines;
  size_t pos = 0;
  const size_t n = std::strlen(end);
  while (pos < text.size()) {
    size_t at = text.find(end, pos);
    if (at == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, at - pos));
    pos = at + n;
  }
  return lines;
}

inline bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One run of the built program with its output in files and its input on a pipe.
class Vantrel {
 public:
  // `program`: the executable to run; the built one when empty.
  Vantrel(const test::TempDir& dir, Lines args, Lines env = {}, std::string program = {})
      : dir_(dir) {
    if (program.empty()) program = std::string(VANTREL_PROGRAM_DIR) + "/vantrel";
    args.insert(args.begin(), program);
    EXPECT_TRUE(child_.Start(args, {.env = env,
                                    .in = test::ChildStream::Pipe(),
                                    .out = test::ChildStream::File((dir / "out.txt").string()),
                                    .err = test::ChildStream::File((dir / "err.txt").string())}))
        << child_.error();
  }

  // Waits for the end; the exit status, or -1 when it did not end in time.
  int Wait(std::chrono::milliseconds timeout = 20s) {
    const auto status = child_.Wait(timeout);
    return status ? status->ShellCode() : -1;
  }
  void Signal(int sig) { child_.Signal(sig); }
  void Type(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(write(child_.stdin_fd(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }

  Lines Out() const { return SplitLines(test::ReadFile(dir_ / "out.txt")); }
  std::string Err() const { return test::ReadFile(dir_ / "err.txt"); }

  // Waits until a line of standard output starts with `prefix`.
  bool AwaitPrefix(const std::string& prefix, std::chrono::milliseconds timeout = 15s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (const auto& line : Out()) {
        if (line.starts_with(prefix)) return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
  // Waits until standard output holds `line` (`count` times).
  bool AwaitLine(const std::string& line, int count = 1, std::chrono::milliseconds timeout = 15s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      Lines out = Out();
      if (std::count(out.begin(), out.end(), line) >= count) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

 private:
  const test::TempDir& dir_;
  test::ChildProcess child_;
};

class HeadlessE2eTest : public testing::Test {
 protected:
  // Starts the emulator with these barcodes (lines "<code type> <stamp or -> <data>").
  void StartScanner(const std::string& barcodes, Lines args = {}) {
    test::WriteFile(dir_ / "barcodes.txt", barcodes);
    sim_ = std::make_unique<test::ScannerSimProcess>(
        test::ScannerSimConfig{.fixture = (dir_ / "barcodes.txt").string(), .args = args});
    ASSERT_TRUE(sim_->running()) << sim_->error();
    sim_->ExposeAsPort(0);
  }
  void Settings(const std::string& extra = "", const std::string& port = "COM1") {
    test::WriteFile(dir_ / "vnt.ini", "[VANTREL]\nCOM=" + port + "\nCOMBaudRate=115200\nLOG_DIR=" +
                                          (dir_ / "log").string() + "\n" + extra);
  }
  Lines Args(Lines more) {
    Lines args = {"--headless", "--settings", (dir_ / "vnt.ini").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  Lines LogLines(const std::string& name = "VNT_LOG.TXT") {
    return SplitLines(test::ReadFile(dir_ / "log" / name), "\r\n");
  }
  std::string Ini() { return test::ReadFile(dir_ / "vnt.ini"); }
  // Waits until the emulator's STATE value `key` satisfies `pred`.
  template <typename Pred>
  bool AwaitState(const std::string& key, Pred pred, std::chrono::milliseconds timeout = 15s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred(sim_->StateValue(key))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  test::TempDir dir_;
  std::unique_ptr<test::ScannerSimProcess> sim_;
};

}  // namespace vnt::test::e2e
