#include "delivery/log_sink.h"

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "app/settings_store.h"
#include "delivery/generic_name.h"
#include "platform/open_failure_exit.h"
#include "platform/paths.h"

namespace vnt {
namespace {

// The settings with what is derived from them once per change rather than per barcode.
struct ActiveLogSettings {
  LogSettings settings;
  FieldTemplate line;
  bool line_has_brace = false;  // when not, the line needs no clock and no token scan
  uint64_t generation = 0;
};

std::shared_ptr<const ActiveLogSettings> MakeActive(LogSettings settings, uint64_t generation) {
  auto active = std::make_shared<ActiveLogSettings>();
  active->settings = std::move(settings);
  active->line = FieldTemplate(active->settings.fields);
  active->generation = generation;
  for (const FieldTemplate::Part& part : active->line.parts()) {
    if (part.field >= 0) continue;
    if (part.text.find('{') != std::string::npos) active->line_has_brace = true;
  }
  return active;
}

std::mutex g_settings_mutex;
uint64_t g_generation = 0;
std::shared_ptr<const ActiveLogSettings> g_settings = MakeActive(LogSettings{}, 0);

std::shared_ptr<const ActiveLogSettings> Active() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

std::atomic<int32_t> g_recompute{1};

std::mutex g_path_mutex;
std::string g_current_path;

// The last path computed, keyed by the settings generation and the expanded generic names,
// so that the drive mapping and the trimming run only when the name really changes.
struct PathCache {
  uint64_t generation = ~uint64_t{0};
  std::string generic;  // expanded folder + expanded file name
  std::string folder;
  std::string path;
};
PathCache g_path_cache;  // worker only

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
}

std::string Trim(std::string s) {
  size_t begin = 0;
  while (begin < s.size() && IsTrimmed(s[begin])) ++begin;
  size_t end = s.size();
  while (end > begin && IsTrimmed(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

bool AnyFileMatches(const std::string& pattern) {
  glob_t matches{};
  const bool found =
      ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0 && matches.gl_pathc > 0;
  ::globfree(&matches);
  return found;
}

bool IsMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

int OpenForAppend(const std::string& path, bool create) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

[[noreturn]] void ExitCantWrite(const std::string& path) {
  std::fprintf(stderr, "Can't write file %s\n", path.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// The log path for this moment, as this system names it (drive paths mapped, "\" as "/").
struct ComputedPath {
  std::string folder;
  std::string path;
};

ComputedPath ComputePath(const ActiveLogSettings& active) {
  const LogSettings& settings = active.settings;
  const LocalTime now = Now();  // one moment for folder and name
  std::string generic = ExpandName(settings.dir, 1, now);
  const size_t folder_length = generic.size();
  generic += ExpandName(settings.file, 0, now);
  PathCache& cache = g_path_cache;
  if (cache.generation != active.generation || cache.generic != generic) {
    cache.generation = active.generation;
    cache.folder = NativePath(std::string_view(generic).substr(0, folder_length));
    cache.path = Trim(NativePath(generic));
    cache.generic = std::move(generic);
  }
  return ComputedPath{cache.folder, cache.path};
}

// The line without its line end.
std::string RenderLine(const ActiveLogSettings& active, const BarcodeRecord& record) {
  if (active.line_has_brace) {
    TemplateSegments segments = active.line.Substitute(record);
    ExpandBraceTokens(segments);
    return JoinSegments(segments);
  }
  // Template text only needs upper-casing; values go in as they are.
  const auto values = record.Values();
  std::string line;
  line.reserve(128);
  for (const FieldTemplate::Part& part : active.line.parts()) {
    if (part.field >= 0) {
      line += values[part.field];
      continue;
    }
    for (char c : part.text) line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return line;
}

void CreateFolders(const ComputedPath& computed) {
  CreateFolderPath(computed.folder);
  const size_t last = computed.path.rfind('/');
  if (last != std::string::npos) CreateFolderPath(computed.path.substr(0, last + 1));
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ExitCantWrite(path);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

LogSettings ReadLogSettings(const SettingsStore& settings) {
  LogSettings s;
  s.dir = settings.Read(keys::kLogDir);
  s.file = settings.Read(keys::kLogFile);
  s.fields = settings.Read(keys::kLogFields);
  s.halt_timer = settings.Read(keys::kHaltTimer);
  return s;
}

void SetLogSettings(LogSettings settings) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = MakeActive(std::move(settings), ++g_generation);
}

void LoadLogSettings(const SettingsStore& settings) {
  SetLogSettings(ReadLogSettings(settings));
}

std::shared_ptr<const LogSettings> CurrentLogSettings() {
  std::shared_ptr<const ActiveLogSettings> active = Active();
  return std::shared_ptr<const LogSettings>(active, &active->settings);
}

void SetLogRecomputeFlag(int32_t value) {
  g_recompute.store(value);
}
int32_t LogRecomputeFlag() {
  return g_recompute.load();
}
void BeginLogRead() {
  g_recompute.store(1);
}
void FinishLogBarcode() {
  if (Active()->settings.KeepsPathForRead()) g_recompute.store(0);
}

std::string CurrentLogPath() {
  std::lock_guard lock(g_path_mutex);
  return g_current_path;
}

void ResetLogPath() {
  std::lock_guard lock(g_path_mutex);
  g_current_path.clear();
  g_path_cache = PathCache{};
}

std::string LogLine(const BarcodeRecord& record, const LogSettings& settings) {
  return RenderLine(*MakeActive(settings, 0), record);
}

void WriteLogLine(const BarcodeRecord& record) {
  const std::shared_ptr<const ActiveLogSettings> active = Active();
  std::string path = Trim(CurrentLogPath());

  // Keep the current path while it is allowed and something still exists there. For a
  // plain path, opening it without creating answers both questions with one call.
  int fd = -1;
  bool recompute = g_recompute.load() != 0 || path.empty();
  if (!recompute) {
    if (HasWildcard(path)) {
      recompute = !AnyFileMatches(path);
    } else {
      fd = OpenForAppend(path, false);
      if (fd < 0) {
        if (!IsMissing(errno)) ExitCantOpenFile(path);
        recompute = true;
      }
    }
  }

  if (recompute) {
    const ComputedPath computed = ComputePath(*active);
    path = computed.path;
    // Folders are made only when the file cannot be opened without them, which saves the
    // checks along the path for every barcode that goes to an existing folder.
    fd = OpenForAppend(path, true);
    if (fd < 0 && IsMissing(errno)) {
      CreateFolders(computed);
      fd = OpenForAppend(path, true);
    }
  } else if (fd < 0) {
    fd = OpenForAppend(path, true);
  }
  {
    std::lock_guard lock(g_path_mutex);
    g_current_path = path;
  }
  if (fd < 0) ExitCantOpenFile(path);

  std::string line = RenderLine(*active, record);
  line += "\r\n";
  WriteAll(fd, line, path);
  if (::close(fd) != 0 && errno != EINTR) ExitCantWrite(path);
}

}  // namespace vnt
