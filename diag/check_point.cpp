#include "diag/check_point.h"

#include <atomic>

#include "diag/fixed_text.h"

namespace vnt::diag {
namespace {

// A pointer is stored and loaded whole; the lock-free guarantee makes it usable from a
// signal handler.
std::atomic<const CheckPointSite*> last_site{nullptr};
static_assert(std::atomic<const CheckPointSite*>::is_always_lock_free);

}  // namespace

void RecordCheckPoint(const CheckPointSite* site) {
  last_site.store(site, std::memory_order_release);
}

const CheckPointSite* LastCheckPoint() {
  return last_site.load(std::memory_order_acquire);
}

size_t FormatCheckPoint(const CheckPointSite* site, char* out, size_t capacity) {
  FixedText text(out, capacity);
  if (site != nullptr) {
    text.Append("\r\n_____last_check_point:File:_");
    text.Append(site->module != nullptr ? site->module : "");
    text.Append("__Line:_");
    text.AppendDecimal(site->line);
    text.Append("\r\n");
  }
  return text.size();
}

}  // namespace vnt::diag
