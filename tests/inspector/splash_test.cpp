// The splash: modal, owned by the program's window, gone after 1.5 s, and unloadable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <string>

#include "tests/inspector/inspector_fixture.h"

namespace vnt::test {
namespace {

class SplashTest : public ::testing::Test {
 protected:
  // The application is created once for the suite; each case unloads in TearDown so the next
  // starts from a fresh load.
  static void SetUpTestSuite() { EnsureHostApplication(); }
  void TearDown() override { lib.Unload(); }
  SplashLibrary lib;
};

struct SplashSeen {
  bool shown = false;
  bool modal = false;
  QWidget* parent = nullptr;
  QString title;
  QString accessible;
};

TEST_F(SplashTest, ShowsModallyOverItsOwnerAndClosesItselfAfterOneAndAHalfSeconds) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  // Runs twice, with a version and with null; both runs expect the accessible name "VANTREL V3.0",
  // and each reloads the library the previous run unloaded.
  for (const char* version : {"V3.0", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(version ? version : "null version");
    ASSERT_TRUE(lib.Load()) << lib.error;
    SplashSeen seen;
    // Looked at while the splash runs its own event loop.
    QTimer::singleShot(300, [&seen] {
      // Returns without recording if no modal widget is active, leaving shown and modal false so
      // the checks below fail.
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      seen.shown = modal->isVisible();
      seen.modal = modal->isModal();
      seen.parent = modal->parentWidget();
      seen.title = modal->windowTitle();
      seen.accessible = modal->accessibleName();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lib.Splash_ShowModal(reinterpret_cast<SplashWindow>(owner.winId()), version),
              SPLASH_OK);
    const qint64 elapsed = clock.elapsed();
    // The call must block for at least the splash duration less 50 ms of slack, and return within
    // 2 s beyond it.
    EXPECT_GE(elapsed, SPLASH_DURATION_MS - 50);
    EXPECT_LT(elapsed, SPLASH_DURATION_MS + 2000);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.parent, &owner);
    EXPECT_EQ(seen.title, "VANTREL");
    EXPECT_EQ(seen.accessible, "VANTREL V3.0");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The program unloads the library as the splash closes.
    lib.Unload();
    EXPECT_FALSE(lib.Mapped());
  }
}

TEST_F(SplashTest, AnOwnerThatIsNoWindowIsRefusedAtOnce) {
  ASSERT_TRUE(lib.Load()) << lib.error;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(lib.Splash_ShowModal(reinterpret_cast<SplashWindow>(0x1234), "V3.0"), SPLASH_E_HANDLE);
  // Refused before any waiting: well under the 1.5 s the splash would take.
  EXPECT_LT(clock.elapsed(), 500);
}

}  // namespace
}  // namespace vnt::test
