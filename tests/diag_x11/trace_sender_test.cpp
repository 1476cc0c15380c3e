// Trace lines to a viewer window on a real X server: what arrives, in which order, and what
// a viewer that does not answer costs.

#include "diag/trace_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "diag/trace.h"
#include "tests/diag_x11/fake_viewer.h"
#include "tests/diag_x11/x_test_client.h"
#include "tests/support/scoped_env.h"

namespace vnt::diag {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = TraceSender::Outcome;

// Waits until the sender finds the viewer (the window manager has listed it).
bool AwaitViewer(TraceSender& sender, uint32_t window) {
  const auto deadline = Clock::now() + 10s;
  while (sender.FindViewer() != window) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(TraceSenderTest, EveryLineArrivesWholeAndInOrder) {
  VNT_DIAG_REQUIRE_DISPLAY();
  test::FakeViewer viewer;
  TraceSender sender;
  ASSERT_TRUE(AwaitViewer(sender, viewer.window()));
  const std::string longest = TraceLine(std::string(2042, 'a') + "cut");
  const std::vector<std::string> lines = {TraceLine("App Loading: WinMain"), TraceLine("V3.0"),
                                          longest, TraceLine("")};
  for (const std::string& line : lines) EXPECT_EQ(sender.Send(line), Outcome::kDelivered);

  const auto received = viewer.Lines();
  ASSERT_EQ(received.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(received[i].bytes, lines[i] + '\0');
    EXPECT_EQ(received[i].byte_count, lines[i].size() + 1);
    EXPECT_EQ(received[i].kind, 0u);
  }
  EXPECT_EQ(received[2].byte_count, 2048u);
  EXPECT_EQ(received[2].bytes, "VNT> " + std::string(2042, 'a') + '\0');
}

// A window manager takes a new window out of the root's children into its frame and lists
// it only a little later; lines sent in between still reach the viewer found before. The
// frame here is a window the manager leaves alone, and nothing ever lists the viewer.
TEST(TraceSenderTest, ViewerMovedIntoAFrameKeepsGettingLines) {
  VNT_DIAG_REQUIRE_DISPLAY();
  test::FakeViewer viewer(test::FakeViewer::Shown::kUnmapped);
  TraceSender sender;
  ASSERT_TRUE(AwaitViewer(sender, viewer.window()));
  EXPECT_EQ(sender.Send("VNT> before"), Outcome::kDelivered);

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t frame = xcb_generate_id(c);
  const uint32_t override_redirect = 1;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, 300, 200, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                    &override_redirect);
  xcb_flush(c);
  viewer.Reparent(frame);

  EXPECT_EQ(sender.Send("VNT> framed"), Outcome::kDelivered);
  EXPECT_EQ(sender.FindViewer(), viewer.window());
  const auto received = viewer.Lines();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].bytes, std::string("VNT> framed") + '\0');

  // Gone for good: the next line finds no viewer, and costs nothing.
  viewer.Destroy();
  const auto start = Clock::now();
  EXPECT_EQ(sender.Send("VNT> nobody"), Outcome::kNoViewer);
  EXPECT_LT(Clock::now() - start, 500ms);
  xcb_disconnect(c);
}

TEST(TraceSenderTest, HungViewerCostsOneSecondThenIsSkippedUntilItAnswers) {
  VNT_DIAG_REQUIRE_DISPLAY();
  test::FakeViewer viewer;
  viewer.SetAnswering(false);
  TraceSender sender;  // the program's wait: one second
  ASSERT_TRUE(AwaitViewer(sender, viewer.window()));

  auto start = Clock::now();
  EXPECT_EQ(sender.Send("VNT> first"), Outcome::kNoAnswer);
  const auto first = Clock::now() - start;
  EXPECT_GE(first, 950ms);
  EXPECT_LE(first, 1500ms);

  start = Clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sender.Send("VNT> skipped"), Outcome::kSkipped);
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_EQ(viewer.Lines().size(), 1u);

  // Its late answer brings it back.
  viewer.SetAnswering(true);
  const auto deadline = Clock::now() + 5s;
  Outcome outcome = Outcome::kSkipped;
  while (outcome == Outcome::kSkipped && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    outcome = sender.Send("VNT> again");
  }
  EXPECT_EQ(outcome, Outcome::kDelivered);
  EXPECT_EQ(viewer.Lines().back().bytes, std::string("VNT> again") + '\0');
}

TEST(TraceSenderTest, NoViewerOrNoDisplayCostsNothing) {
  VNT_DIAG_REQUIRE_DISPLAY();
  {
    test::FakeViewer viewer;
    TraceSender sender;
    ASSERT_TRUE(AwaitViewer(sender, viewer.window()));
    viewer.Destroy();
    const auto deadline = Clock::now() + 5s;
    while (sender.FindViewer() != 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    EXPECT_EQ(sender.Send("VNT> nobody"), Outcome::kNoViewer);
    EXPECT_LT(Clock::now() - start, 500ms);
  }
  test::ScopedEnv no_display("DISPLAY", nullptr);
  TraceSender sender;
  EXPECT_EQ(sender.Send("VNT> nowhere"), Outcome::kNoDisplay);
}

}  // namespace
}  // namespace vnt::diag
