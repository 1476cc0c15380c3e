#pragma once

#include <cstddef>

namespace vnt::diag {

// One place in the source: the module (the file's base name) and the line. Sites are
// constants with static storage, so recording one is a single pointer store.
struct CheckPointSite {
  const char* module;
  int line;
};

// Records `site` as the program's last check point. One process-wide slot, written by any
// thread without a lock or an allocation; the crash handler reads it at any moment and
// always sees a whole site (the latest one recorded by any thread).
void RecordCheckPoint(const CheckPointSite* site);

// The last site recorded, nullptr before the first.
const CheckPointSite* LastCheckPoint();

// Writes the check-point text of `site`
//   "\r\n_____last_check_point:File:_<module>__Line:_<line>\r\n"
// into `out` (NUL-terminated, cut to fit `capacity`) and returns its length; an empty text
// for nullptr. Safe in a signal handler.
size_t FormatCheckPoint(const CheckPointSite* site, char* out, size_t capacity);

}  // namespace vnt::diag

// Records the current file and line as the last check point:  VNT_CHECK_POINT();
#define VNT_CHECK_POINT()                                                                        \
  do {                                                                                           \
    static constexpr ::vnt::diag::CheckPointSite vnt_check_point_site_{__FILE_NAME__, __LINE__}; \
    ::vnt::diag::RecordCheckPoint(&vnt_check_point_site_);                                       \
  } while (false)
