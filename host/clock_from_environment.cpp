/*
 * Reads VANTREL_FAKE_CLOCK and, when it parses, replaces the program's clock source with one
 * starting at that local time and advancing STEP milliseconds per reading, or with elapsed steady
 * time.
 */
#include "host/clock_from_environment.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/clock.h"

namespace vnt {

void InstallClockFromEnvironment() {
  const char* spec = std::getenv("VANTREL_FAKE_CLOCK");
  if (!spec || !*spec) return;
  std::tm tm{};
  int step = -1;
  int n = std::sscanf(spec, "%d-%d-%dT%d:%d:%d,%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &step);
  // STEP is optional: six fields leave step at -1.
  if (n < 6) {
    std::fprintf(stderr, "vantrel: ignoring VANTREL_FAKE_CLOCK '%s'\n", spec);
    return;
  }
  // std::tm counts years from 1900 and months from 0; tm_isdst -1 lets mktime decide daylight
  // saving.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t start = std::mktime(&tm);
  const auto real_start = std::chrono::steady_clock::now();
  auto readings = std::make_shared<std::atomic<long long>>(0);
  SetClockSource([=] {
    // With STEP 250, readings give 0, 250, 500 ms after start; copies of the lambda share one
    // counter.
    long long ms = step >= 0 ? readings->fetch_add(1) * step
                             : std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - real_start)
                                   .count();
    return LocalTimeAt(start + static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
  });
}

}  // namespace vnt
