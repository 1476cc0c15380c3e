#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnt {

// The program's settings: single keys of section [VANTREL] of vnt.ini. There is no cache;
// every reader asks when it needs a value.
class SettingsStore {
 public:
  static constexpr size_t kStringCapacity = 2048;  // ordinary string keys
  static constexpr size_t kEventCapacity = 1024;   // PRE*/PST* event keys
  static constexpr size_t kHotKeyCapacity = 15;    // READHOTKEY, ERASEHOTKEY

  // Chooses the settings file once at start-up: the InstallPath directory when it holds a
  // vnt.ini, else the program directory. Also fixes the directory the communication
  // library is loaded from.
  void ResolvePath();
  // Points the store at a file directly (tests, tools).
  void SetPath(std::string settings_path, std::string directory);

  const std::string& Path() const { return path_; }
  // The chosen directory, with a trailing '/'.
  const std::string& Directory() const { return directory_; }

  int ReadInt(std::string_view key, int default_value) const;
  // The value cut to capacity - 1 characters.
  std::string ReadString(std::string_view key, std::string_view default_value,
                         size_t capacity = kStringCapacity) const;
  // Failures are ignored, as every caller does.
  void WriteString(std::string_view key, std::string_view value) const;

 private:
  std::string path_;
  std::string directory_;
};

// The process-wide store.
SettingsStore& Settings();

}  // namespace vnt
