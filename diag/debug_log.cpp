/*
 * Appends debug-log lines by opening the file, writing the whole line and closing it again on
 * every call. The mutex is held from open to close, so concurrent callers never interleave within
 * a line.
 */
#include "diag/debug_log.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.h"

namespace vnt::diag {

std::string DebugLog::NativeFilePath() const {
  return NativePath(path_);
}

bool DebugLog::Append(std::string_view line) {
  // Cut before the line feed is added, so at most 2047 characters plus the line feed are written.
  std::string text(line.substr(0, kLineLimit));
  text.push_back('\n');
  std::lock_guard lock(mutex_);
  const int fd = open(NativeFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* data = text.data();
  size_t left = text.size();
  bool written = true;
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      // Interrupted writes are retried; a partial write continues from where it stopped.
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // A failed close also counts as a failed append.
  return close(fd) == 0 && written;
}

}  // namespace vnt::diag
