/*
 * Wraps dlopen, dlsym and dlclose, keeping each thread's last loader failure text in t_last_error
 * for LastLibraryError. It also caches the program directory under a mutex, so SetProgramDirectory
 * can replace it from any thread. DataDirectory uses ProgramDirectoryWritable to choose between
 * that directory and the per-user config folder, which it creates on demand.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/paths.h"

namespace vnt {
namespace {

// Thread-local so one thread's failure never overwrites the text another thread is about to read.
// A successful call leaves the previous text in place.
thread_local std::string t_last_error;
std::mutex g_dir_mutex;
std::string g_program_dir;

// readlink does not add a NUL, so only n bytes are used. For example, "/opt/x/bin/prog" gives
// "/opt/x/bin/", and a failure or a path with no '/' gives "./".
std::string ExecutableDirectory() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

LibraryHandle LoadSharedLibrary(const std::string& path) {
  // Clears any pending error, so the dlerror call after a failure reports this dlopen.
  dlerror();
  // RTLD_NOW resolves every symbol at load, so a library with missing symbols fails here rather
  // than at its first call. RTLD_LOCAL keeps its symbols from satisfying libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* err = dlerror();
    t_last_error = err ? err : "unknown error";
  }
  return handle;
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  if (!library) return nullptr;
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) {
    const char* err = dlerror();
    t_last_error = err ? err : "symbol not found";
  }
  return symbol;
}

void FreeSharedLibrary(LibraryHandle library) {
  if (library) dlclose(library);
}

std::string LastLibraryError() {
  return t_last_error;
}

std::string ProgramDirectory() {
  std::lock_guard lock(g_dir_mutex);
  // Computed on first use. An override with an empty string also makes the next call recompute it
  // from the executable.
  if (g_program_dir.empty()) g_program_dir = ExecutableDirectory();
  return g_program_dir;
}

void SetProgramDirectory(std::string directory) {
  // The trailing '/' lets callers append a file name directly: "/tmp/x" becomes "/tmp/x/".
  if (!directory.empty() && directory.back() != '/') directory += '/';
  std::lock_guard lock(g_dir_mutex);
  g_program_dir = std::move(directory);
}

bool ProgramDirectoryWritable() {
  // X_OK is required as well, since creating an entry needs search permission on the directory.
  if (access(ProgramDirectory().c_str(), W_OK | X_OK) == 0) return true;
  // A folder that is missing or otherwise broken stays the answer, so that the failure to
  // write there is reported rather than hidden behind another folder.
  return errno != EACCES && errno != EROFS && errno != EPERM;
}

std::string DataDirectory() {
  if (ProgramDirectoryWritable()) return ProgramDirectory();
  std::string directory = UserConfigDirectory();
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    // Failures are only recorded in ec, so the returned path may not exist.
    std::filesystem::create_directories(directory, ec);
    // Only the user reads these files: ODBCCON.TXT and crash reports may hold passwords.
    if (!ec) {
      std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
    }
  }
  return directory;
}

}  // namespace vnt
