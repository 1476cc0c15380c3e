// vantrel-crashbox --report-fd N [--file PATH]   the report on descriptor N (the crash
//                                                handler's way); PATH is where it was saved
// vantrel-crashbox FILE                          a saved crash report
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diag/crashbox/crash_box_window.h"

namespace {

// Reports are about a kilobyte; anything past this is not a report.
constexpr size_t kMaxReport = 64 * 1024;

bool ReadAll(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxReport) {
      text.resize(kMaxReport);
      return true;
    }
  }
}

int Usage() {
  std::fputs("usage: vantrel-crashbox --report-fd N [--file PATH] | vantrel-crashbox FILE\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string report;
  std::string saved_path;
  int report_fd = -1;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--report-fd" && i + 1 < argc) {
      char* end = nullptr;
      const long fd = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || fd < 0) return Usage();
      report_fd = static_cast<int>(fd);
    } else if (arg == "--file" && i + 1 < argc) {
      saved_path = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (report_fd >= 0) {
    if (!ReadAll(report_fd, report)) return 1;
  } else if (!file.empty()) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !ReadAll(fd, report)) {
      std::fprintf(stderr, "vantrel-crashbox: cannot read %s\n", file.c_str());
      return 1;
    }
    close(fd);
  } else {
    return Usage();
  }
  // Whatever else the crashed program left open (its serial port, its files) is let go at
  // once: the box must not keep any of it busy while it is shown.
  close_range(3, ~0U, 0);
  if (!saved_path.empty()) report += "\n\nThis report was saved to " + saved_path;
  return vnt::diag::ShowCrashBox(report);
}
