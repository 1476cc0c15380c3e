#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/settings_keys.h"
#include "delivery/barcode_record.h"
#include "delivery/field_template.h"

namespace vnt {

class CoreContext;
class SettingsStore;
struct FatalError;

// The log-file sink: one line per barcode appended to a file whose folder and name may
// carry date variables (see generic_name.h).
// Defaults as for a settings file without the keys.
struct LogSettings {
  std::string dir = std::string(keys::kLogDir.fallback);        // LOG_DIR, generic folder
  std::string file = std::string(keys::kLogFile.fallback);      // LOG_FILE, generic file name
  std::string fields = std::string(keys::kLogFields.fallback);  // LOG_FIELDS, line template
  // HALTTIMER: "0..." keeps a read's file.
  std::string halt_timer = std::string(keys::kHaltTimer.fallback);

  // HALTTIMER's first character after blanks, tabs and line breaks is "0".
  bool KeepsPathForRead() const {
    const size_t first = halt_timer.find_first_not_of(" \t\r\n");
    return first != std::string::npos && halt_timer[first] == '0';
  }
};

// Reads LOG_DIR, LOG_FILE, LOG_FIELDS and HALTTIMER with their defaults.
LogSettings ReadLogSettings(const SettingsStore& settings);
// The line the sink writes for a record, without its line end: the LOG_FIELDS template
// with the record's values, template text upper-cased and brace tokens expanded.
std::string LogLine(const BarcodeRecord& record, const LogSettings& settings);

// The sink. Its state (settings, recompute flag, current path) is shared by the
// user-interface thread, which replaces the settings, and the worker, which writes.
class LogSink {
 public:
  explicit LogSink(CoreContext& context);
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Replaces the settings the sink uses (whole, so the worker never sees a torn set). Done
  // at start-up and when the file setup dialog closes with OK; takes effect with the next
  // computed path.
  void SetSettings(LogSettings settings);
  void LoadSettings(const SettingsStore& settings);
  std::shared_ptr<const LogSettings> Settings() const;

  // The recompute flag: while it is not 0 every barcode computes the log path anew. The
  // download raises it before each read and, after each barcode has passed all sinks,
  // lowers it when HALTTIMER begins with "0", so that the whole read goes to the file
  // chosen for its first barcode.
  void SetRecomputeFlag(int32_t value);
  int32_t RecomputeFlag() const;
  void BeginRead();      // flag = 1
  void FinishBarcode();  // flag = 0 when the settings keep the path for a read

  // The full path of the log file last computed, as this system names it; empty at first.
  std::string CurrentPath() const;
  // Forgets the current path (tests).
  void ResetPath();

  // Appends one line. Computes the path when the recompute flag is set, no path is known
  // yet, or nothing exists at the current path any more (a path with "*" or "?" exists
  // while a file matches it); missing folders are created. Opens the file for appending,
  // writes the line and CR LF, closes it. A file that cannot be opened is fatal ("Can't
  // open file <path>", status 1); a write that fails is fatal with "Can't write file
  // <path>", before the scanner could be cleared of a barcode that was not logged. Both go
  // through the context's fatal exit; false then.
  bool Write(const BarcodeRecord& record);

  // The settings with what is derived from them once per change rather than per barcode.
  struct ActiveSettings {
    LogSettings settings;
    FieldTemplate line;
    bool line_has_brace = false;  // when not, the line needs no clock and no token scan
    uint64_t generation = 0;
  };
  // The last path computed, keyed by the settings generation and the expanded generic
  // names, so that the drive mapping and the trimming run only when the name changes.
  struct PathCache {
    uint64_t generation = ~uint64_t{0};
    std::string generic;  // expanded folder + expanded file name
    std::string folder;
    std::string path;
  };

 private:
  std::shared_ptr<const ActiveSettings> Active() const;
  bool Fail(const FatalError& error);

  CoreContext& context_;
  mutable std::mutex settings_mutex_;
  uint64_t generation_ = 0;
  std::shared_ptr<const ActiveSettings> active_;
  std::atomic<int32_t> recompute_{1};
  mutable std::mutex path_mutex_;
  std::string current_path_;
  PathCache path_cache_;  // worker only
};

}  // namespace vnt
