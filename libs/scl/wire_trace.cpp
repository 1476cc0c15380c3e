/*
 * Stamps each trace line with local wall-clock time to the millisecond and appends it to the file
 * named by the environment variable, or to standard error. Frame and Note do nothing while tracing
 * is off.
 */
#include "libs/scl/wire_trace.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "libs/scl/scl_frame.h"

namespace vnt::scl {

void WireTrace::Frame(const char* direction, const std::vector<uint8_t>& bytes) {
  if (!enabled_) return;
  Write(std::string(direction) + " " + DescribeFrame(bytes));
}

void WireTrace::Note(const std::string& text) {
  if (!enabled_) return;
  Write("-- " + text);
}

void WireTrace::Write(const std::string& line) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<long>(now.tv_usec / 1000));
  // The variable is read and the file opened and closed for every line, so no handle is held
  // between lines. A failed open falls back to standard error.
  const char* path = std::getenv("VANTREL_SCL_TRACE");
  FILE* out = stderr;
  bool own = false;
  if (path && *path && std::string(path) != "-") {
    out = std::fopen(path, "a");
    own = out != nullptr;
    if (!out) out = stderr;
  }
  std::fprintf(out, "scl %s %s\n", stamp, line.c_str());
  if (own) {
    std::fclose(out);
  } else {
    std::fflush(out);
  }
}

}  // namespace vnt::scl
