#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace vnt::diag {

// The debug log: a plain-text file that mirrors the status list, one line per status line,
// at "c:\vntdbg0.txt" (a drive path, mapped by platform/paths). The file is opened for
// appending (created when missing, mode 0600) and closed again for every line, so lines
// from the two threads never mix inside a line and follow the order of the calls.
class DebugLog {
 public:
  static constexpr const char* kPath = "c:\\vntdbg0.txt";
  // The longest line written; the rest is cut.
  static constexpr size_t kLineLimit = 2047;

  // `path`: as the settings write paths (drive paths allowed).
  explicit DebugLog(std::string path = kPath) : path_(std::move(path)) {}

  // The switch: on while a debug build of the communication library is loaded.
  void SetEnabled(bool on) { enabled_.store(on); }
  bool Enabled() const { return enabled_.load(); }
  // Switches it off; true for the one caller that found it on.
  bool SwitchOff() { return enabled_.exchange(false); }

  // Appends `line` and a line feed. False when the file cannot be opened or written.
  bool Append(std::string_view line);

  // The file's path on this system.
  std::string NativeFilePath() const;

 private:
  std::string path_;
  std::atomic<bool> enabled_{false};
  std::mutex mutex_;
};

}  // namespace vnt::diag
