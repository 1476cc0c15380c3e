#include "delivery/log_sink.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/core_context.h"
#include "core/settings_store.h"
#include "delivery/generic_name.h"
#include "platform/paths.h"
#include "resources/ascii_text.h"

namespace vnt {
namespace {

using ActiveLogSettings = LogSink::ActiveSettings;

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

using PathCache = LogSink::PathCache;

std::string Trim(std::string_view s) {
  return std::string(TrimAscii(s, kWhitespaceButFormFeed));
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

// The log path for this moment, as this system names it (drive paths mapped, "\" as "/").
struct ComputedPath {
  std::string folder;
  std::string path;
};

ComputedPath ComputePath(const ActiveLogSettings& active, PathCache& cache) {
  const LogSettings& settings = active.settings;
  const LocalTime now = Now();  // one moment for folder and name
  std::string generic = ExpandName(settings.dir, 1, now);
  const size_t folder_length = generic.size();
  generic += ExpandName(settings.file, 0, now);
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

// Writes all of `data`; `done` is how much of it reached the file, also after a failure.
bool WriteAll(int fd, const std::string& data, size_t& done) {
  done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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

LogSink::LogSink(CoreContext& context)
    : context_(context), active_(MakeActive(LogSettings{}, 0)) {}

std::shared_ptr<const LogSink::ActiveSettings> LogSink::Active() const {
  std::lock_guard lock(settings_mutex_);
  return active_;
}

void LogSink::SetSettings(LogSettings settings) {
  std::lock_guard lock(settings_mutex_);
  active_ = MakeActive(std::move(settings), ++generation_);
}

void LogSink::LoadSettings(const SettingsStore& settings) {
  SetSettings(ReadLogSettings(settings));
}

std::shared_ptr<const LogSettings> LogSink::Settings() const {
  std::shared_ptr<const ActiveSettings> active = Active();
  return std::shared_ptr<const LogSettings>(active, &active->settings);
}

void LogSink::SetRecomputeFlag(int32_t value) {
  recompute_.store(value);
}
int32_t LogSink::RecomputeFlag() const {
  return recompute_.load();
}
void LogSink::BeginRead() {
  recompute_.store(1);
}
void LogSink::FinishBarcode() {
  if (Active()->settings.KeepsPathForRead()) recompute_.store(0);
}

std::string LogSink::CurrentPath() const {
  std::lock_guard lock(path_mutex_);
  return current_path_;
}

void LogSink::ResetPath() {
  std::lock_guard lock(path_mutex_);
  current_path_.clear();
  path_cache_ = PathCache{};
}

std::string LogLine(const BarcodeRecord& record, const LogSettings& settings) {
  return RenderLine(*MakeActive(settings, 0), record);
}

bool LogSink::Fail(const FatalError& error) {
  context_.fatal_exit.Request(error);
  return false;
}

bool LogSink::Write(const BarcodeRecord& record) {
  const std::shared_ptr<const ActiveSettings> active = Active();
  std::string path = Trim(CurrentPath());

  // Keep the current path while it is allowed and something still exists there. For a
  // plain path, opening it without creating answers both questions with one call.
  int fd = -1;
  bool recompute = recompute_.load() != 0 || path.empty();
  if (!recompute) {
    if (HasWildcard(path)) {
      recompute = !AnyFileMatches(path);
    } else {
      fd = OpenForAppend(path, false);
      if (fd < 0) {
        if (!IsMissing(errno)) return Fail(CantOpenFile(path));
        recompute = true;
      }
    }
  }

  if (recompute) {
    const ComputedPath computed = ComputePath(*active, path_cache_);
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
    std::lock_guard lock(path_mutex_);
    current_path_ = path;
  }
  if (fd < 0) return Fail(CantOpenFile(path));

  std::string line = RenderLine(*active, record);
  line += "\r\n";
  // A line is written whole or not at all: after a short write (a full disk) the file is
  // cut back by what of the line reached it (the file is appended to by this sink alone),
  // so the next line never continues half a line.
  size_t written = 0;
  if (!WriteAll(fd, line, written)) {
    struct stat now;
    if (written > 0 && ::fstat(fd, &now) == 0 && now.st_size >= static_cast<off_t>(written)) {
      while (::ftruncate(fd, now.st_size - static_cast<off_t>(written)) != 0 && errno == EINTR) {
      }
    }
    ::close(fd);
    return Fail(CantWriteFile(path));
  }
  if (::close(fd) != 0 && errno != EINTR) return Fail(CantWriteFile(path));
  return true;
}

}  // namespace vnt
