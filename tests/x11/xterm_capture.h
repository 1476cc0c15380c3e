#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/keysym_table.h"
#include "platform/x11/x_api.h"
#include "platform/x11/x_window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vnt::test {

// Whether an X display is reachable. Tests that need one fail when CI=true and skip
// otherwise.
inline bool DisplayAvailable() {
  return std::getenv("DISPLAY") != nullptr && OpenXDisplay() != nullptr;
}

#define VNT_REQUIRE_DISPLAY()                                                   \
  do {                                                                          \
    if (!::vnt::test::DisplayAvailable()) {                                     \
      const char* ci = std::getenv("CI");                                       \
      if (ci != nullptr && std::string(ci) == "true") {                         \
        FAIL() << "no X display; run the X11 tier under scripts/test-services"; \
      }                                                                         \
      GTEST_SKIP() << "no X display; run under scripts/test-services";          \
    }                                                                           \
  } while (0)

// Runs a program and waits for it; its exit status, or -1.
inline int RunProgram(std::vector<std::string> args) {
  ChildProcess child;
  if (!child.Start(std::move(args))) return -1;
  const auto status = child.Wait();
  return status ? status->code : -1;
}

// An xterm whose terminal writes every character it receives to a file, unbuffered and
// without echo: what arrives is exactly what the X client made of the key events.
class XtermCapture {
 public:
  explicit XtermCapture(std::string title) : title_(std::move(title)) {
    file_ = dir_.path() / "typed.txt";
    std::vector<std::string> args = {
        "xterm",
        "-T",
        title_,
        "-geometry",
        "80x10",
        "-e",
        "sh",
        "-c",
        "stty -icanon -echo min 1 time 0; exec cat > '" + file_.string() + "'"};
    xterm_.Start(args, {.env = {"LC_ALL=C.UTF-8"}, .unset_env = {"LC_*", "LANG"}});
    api_ = OpenXDisplay();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (api_ && std::chrono::steady_clock::now() < deadline) {
      window_ = FindWindowByTitle(*api_, title_);
      if (window_ != 0 && std::filesystem::exists(file_)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ~XtermCapture() { xterm_.Stop(SIGTERM); }

  bool Ready() const { return window_ != 0; }
  unsigned long Window() const { return window_; }
  bool Activate() { return api_ && ActivateWindow(*api_, window_, std::chrono::seconds(3)); }

  // The text that arrived since the last call, once at least `bytes` new bytes are there
  // (or the timeout passed), and after a short quiet period that would catch extra ones.
  std::string TakeNew(size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Size() < taken_ + bytes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string all = ReadFile(file_);
    const std::string fresh = all.substr(std::min(taken_, all.size()));
    taken_ = all.size();
    return fresh;
  }

  size_t Size() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_, error);
    return error ? 0 : static_cast<size_t>(size);
  }

 private:
  std::string title_;
  TempDir dir_;
  std::filesystem::path file_;
  ChildProcess xterm_;
  std::unique_ptr<XApi> api_;
  unsigned long window_ = 0;
  size_t taken_ = 0;
};

}  // namespace vnt::test
