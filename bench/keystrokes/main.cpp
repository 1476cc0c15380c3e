// Types 5 000 random printable characters with a key delay of 0 into an xterm that writes
// what it receives to a file, once through the key language and once with
// "xdotool type --delay 0", and prints characters per second of both, their ratio and the
// number of characters that arrived wrong or missing for each (edit distance).
// Needs an X display with a window manager: run it through bench/keystrokes/run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "delivery/key_sender.h"
#include "delivery/key_x11_injector.h"
#include "delivery/keystroke_sink.h"
#include "platform/x11/x_window.h"
#include "tests/support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

size_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(size);
}

// Waits until `bytes` bytes beyond `start` are in the file, or no byte has arrived for
// two seconds; returns the moment the last byte was seen.
Clock::time_point WaitForText(const std::filesystem::path& file, size_t start, size_t bytes) {
  size_t last_size = FileSize(file);
  auto last_change = Clock::now();
  while (FileSize(file) < start + bytes) {
    const size_t size = FileSize(file);
    if (size != last_size) {
      last_size = size;
      last_change = Clock::now();
    } else if (Clock::now() - last_change > std::chrono::seconds(2)) {
      return last_change;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return Clock::now();
}

// Characters that arrived wrong or missing (or extra): the edit distance.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> previous(b.size() + 1);
  std::vector<size_t> current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

struct Result {
  double chars_per_second = 0;
  size_t errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  std::mt19937 random(20050203);
  std::uniform_int_distribution<int> printable(32, 126);
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(printable(random));

  auto injector = vnt::X11KeyInjector::Open();
  if (!injector) {
    std::fprintf(stderr, "bench_keystrokes: no X display\n");
    return 2;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantrel-bench-keys-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "typed.txt";
  const std::filesystem::path source = dir / "text.txt";
  std::ofstream(source, std::ios::binary) << text;

  const std::string title = "vantrel-bench-keystrokes";
  vnt::test::ChildProcess xterm;
  xterm.Start({"xterm", "-T", title, "-geometry", "80x10", "-e", "sh", "-c",
               "stty -icanon -echo min 1 time 0; exec cat > '" + file.string() + "'"},
              {.env = {"LC_ALL=C.UTF-8"}});
  auto display = vnt::OpenXDisplay();
  unsigned long window = 0;
  for (int i = 0; i < 500 && (window == 0 || !std::filesystem::exists(file)); ++i) {
    window = vnt::FindWindowByTitle(*display, title);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (window == 0 || !vnt::ActivateWindow(*display, window, std::chrono::seconds(3))) {
    std::fprintf(stderr, "bench_keystrokes: the xterm did not come up\n");
    xterm.Stop(SIGTERM);
    return 2;
  }

  // Ours: the key language with KEYDELAY 0, the text braced as the sink braces values.
  Result ours;
  {
    std::string braced;
    vnt::EncodeKeyValue(text, braced);
    const size_t start = FileSize(file);
    const auto begin = Clock::now();
    vnt::SilentUiPort ui;
    vnt::TypeKeys(braced, 0, 1, *injector, ui);
    const auto end = WaitForText(file, start, text.size());
    ours.chars_per_second = text.size() / std::chrono::duration<double>(end - begin).count();
    ours.errors = EditDistance(text, ReadAll(file).substr(start));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The peer: xdotool typing the same text.
  Result peer;
  {
    const size_t start = FileSize(file);
    const auto begin = Clock::now();
    vnt::test::ChildProcess xdotool;
    xdotool.Start({"xdotool", "type", "--delay", "0", "--file", source.string()});
    const auto end = WaitForText(file, start, text.size());
    xdotool.Wait();
    peer.chars_per_second = text.size() / std::chrono::duration<double>(end - begin).count();
    peer.errors = EditDistance(text, ReadAll(file).substr(start));
  }

  xterm.Stop(SIGTERM);
  std::filesystem::remove_all(dir);

  std::printf("keystrokes: %zu random printable characters, KEYDELAY 0\n", text.size());
  std::printf("  ours:    %10.0f chars/s  wrong or missing: %zu\n", ours.chars_per_second,
              ours.errors);
  std::printf("  xdotool: %10.0f chars/s  wrong or missing: %zu\n", peer.chars_per_second,
              peer.errors);
  std::printf("  ratio ours/xdotool: %.2f (goal >= 1.0; goal for our errors: 0)\n",
              ours.chars_per_second / peer.chars_per_second);
  return 0;
}
