/*
 * Tests the check-point recorder. VNT_CHECK_POINT stores a site with the source file's base name
 * and its line. LastCheckPoint returns the site recorded most recently by any thread.
 * FormatCheckPoint writes a site into a caller's buffer, cutting the text to fit, and returns its
 * length.
 */
#include "diag/check_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace vnt::diag {
namespace {

// The string is built from the returned length, so it does not rely on a terminator; a null site
// gives "".
std::string Text(const CheckPointSite* site) {
  char out[256];
  return std::string(out, FormatCheckPoint(site, out, sizeof out));
}

TEST(CheckPointTest, MacroRecordsThisFileAndLine) {
  VNT_CHECK_POINT();
  // The macro sits on the line above, so its line is __LINE__ - 1.
  const int line = __LINE__ - 1;
  const CheckPointSite* site = LastCheckPoint();
  ASSERT_NE(site, nullptr);
  EXPECT_STREQ(site->module, "check_point_test.cpp");
  EXPECT_EQ(site->line, line);
  EXPECT_EQ(Text(site), "\r\n_____last_check_point:File:_check_point_test.cpp__Line:_" +
                            std::to_string(line) + "\r\n");
}

TEST(CheckPointTest, NoneYetFormatsEmptyAndLongTextsAreCut) {
  EXPECT_EQ(Text(nullptr), "");
  static constexpr CheckPointSite site{"VANTREL", -3};
  char small[16];
  // A 16-byte buffer keeps 15 characters plus the terminator, so the return is the cut length of
  // 15, not the full text's length.
  EXPECT_EQ(FormatCheckPoint(&site, small, sizeof small), 15u);
  EXPECT_STREQ(small, "\r\n_____last_che");
}

TEST(CheckPointTest, TheMostRecentOfAnyThreadWins) {
  static constexpr CheckPointSite worker_site{"worker.cpp", 1};
  static constexpr CheckPointSite ui_site{"host_core.cpp", 2};
  // Both threads record in a tight loop while a reader checks it only ever sees whole sites.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) RecordCheckPoint(&worker_site);
  });
  for (int i = 0; i < 100000; ++i) {
    RecordCheckPoint(&ui_site);
    const CheckPointSite* seen = LastCheckPoint();
    ASSERT_TRUE(seen == &ui_site || seen == &worker_site);
  }
  stop.store(true);
  worker.join();
  // Once the worker has joined, only this thread records, so the UI site must be last. A record
  // made on a new thread then replaces it: there is one last check point for the process, not one
  // per thread.
  RecordCheckPoint(&ui_site);
  EXPECT_EQ(LastCheckPoint(), &ui_site);
  std::thread last([] { RecordCheckPoint(&worker_site); });
  last.join();
  EXPECT_EQ(LastCheckPoint(), &worker_site);
}

}  // namespace
}  // namespace vnt::diag
