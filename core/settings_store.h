#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings_keys.h"

namespace vnt {

class UiPort;

// The program's settings: single keys of section [VANTREL] of vnt.ini. There is no cache;
// every reader asks when it needs a value.
class SettingsStore {
 public:
  // Chooses the settings file once at start-up: the InstallPath directory when it holds a
  // vnt.ini; else the program directory when this user may write to it; else the user's
  // own folder ~/.config/vantrel (an installed copy under /opt). Also fixes the directory
  // the communication library is loaded from: the InstallPath directory in the first case,
  // the program directory otherwise, since the libraries are program files and never live
  // in the user's folder.
  void ResolvePath();
  // Points the store at a file directly (tests, tools). The library directory is
  // `library_directory`, or `directory` when that is empty.
  void SetPath(std::string settings_path, std::string directory,
               std::string library_directory = "");

  const std::string& Path() const { return path_; }

  // Why the settings file cannot be used (a directory, a FIFO, binary data, too large,
  // unreadable), or nullopt when it can or does not exist yet. Every read then gives its
  // default.
  std::optional<std::string> FileProblem() const;
  // Says once, in the status list and on standard error and naming the file, that the
  // settings file cannot be used and the defaults are in force. Called at start-up.
  void ReportFileProblem(UiPort& ui) const;
  // The chosen directory, with a trailing '/'.
  const std::string& Directory() const { return directory_; }
  // The directory the communication library is loaded from, with a trailing '/'.
  const std::string& LibraryDirectory() const { return library_directory_; }

  int ReadInt(std::string_view key, int default_value) const;
  // The value cut to capacity - 1 characters.
  std::string ReadString(std::string_view key, std::string_view default_value,
                         size_t capacity = keys::kStringCapacity) const;
  // Failures are ignored, as every caller does.
  void WriteString(std::string_view key, std::string_view value) const;

  // The same through the key table, each with its own default and capacity.
  int Read(const keys::IntKey& key) const { return ReadInt(key.name, key.fallback); }
  std::string Read(const keys::TextKey& key) const {
    return ReadString(key.name, key.fallback, key.capacity);
  }
  // Event keys: prefix keys::kPreReadPrefix or keys::kPostReadPrefix before the key's name.
  int ReadEvent(std::string_view prefix, const keys::IntKey& key) const;
  std::string ReadEvent(std::string_view prefix, const keys::TextKey& key) const;
  void WriteEvent(std::string_view prefix, std::string_view suffix, std::string_view value) const;

  // COM's library port argument ("COM1" -> 0; -1 without a number) and COMBaudRate's rate,
  // each from the stored text or its default.
  int StoredPortArgument() const { return PortArgument(Read(keys::kCom)); }
  int StoredBaudRate() const { return BaudRate(Read(keys::kComBaudRate)); }

  // The check box "Run Host Driver With Windows ": RUN = "1" and the Run value set to the
  // quoted path of the program in the program directory, or RUN = "0" and the Run value set
  // to one blank (never deleted).
  void WriteRunSetting(bool checked) const;

  // Port text -> library port argument: every "COM" removed, blanks trimmed, the rest read
  // as a decimal number (DecimalValue), truncated, minus one.
  static int PortArgument(std::string_view com_text);
  // Baud text -> rate: trimmed, read as a decimal number, rounded to nearest, ties to even.
  static int BaudRate(std::string_view baud_text);

 private:
  std::string path_;
  std::string directory_;
  std::string library_directory_;
  mutable std::atomic<bool> problem_reported_{false};
};

// The leading decimal number of a text as a C library "atof" reads it (blanks skipped,
// sign, digits, fraction, exponent), 0 when there is none. Infinity and NaN spellings are not
// numbers here.
double DecimalValue(std::string_view text);
// DecimalValue truncated toward zero and clamped to the int range (KEYDELAY, CHECKCAPS).
int TruncatedValue(std::string_view text);

}  // namespace vnt
