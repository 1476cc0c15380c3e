/*
 * Drives the help viewer against a two-page manual written into a temporary program directory. The
 * first test opens a topic in the built-in window, follows a link from the keyboard, goes back,
 * and checks that a second topic reuses the same window, which OpenWindow finds among the
 * top-level widgets. The second test asks for a topic that does not exist and closes the resulting
 * modal message box from a zero-delay timer. TearDown closes any help window, so each test starts
 * without one.
 */
#include "app/qt/help_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  // Kept in a static so that the application stays reachable to the end (no leak report).
  static QApplication* app = qApp ? qApp : new QApplication(argc, argv);
  (void)app;
}

// Returns the first visible top-level widget named helpWindow, or null when there is none; a
// hidden window counts as none, which the missing-topic test relies on.
HelpWindow* OpenWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("helpWindow") && w->isVisible()) {
      return static_cast<HelpWindow*>(w);
    }
  }
  return nullptr;
}

class HelpWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The manual folder must exist before the two pages are written; index.htm links to id33.htm
    // so that the link test has a target.
    std::filesystem::create_directories(dir_ / "manual");
    test::WriteFile(dir_ / "manual" / "index.htm",
                    "<html><head><title>Contents page</title></head><body>"
                    "<a href=\"id33.htm\">Settings</a></body></html>");
    test::WriteFile(dir_ / "manual" / "id33.htm",
                    "<html><head><title>Settings page</title></head><body>Settings</body></html>");
  }
  void TearDown() override { CloseHelpWindow(); }
  QString Program() const { return QString::fromStdString(dir_.str() + "/"); }

  test::TempDir dir_;
};

TEST_F(HelpWindowTest, BuiltInWindowShowsTheTopicFollowsItsLinksAndIsReusedForTheNextTopic) {
  ASSERT_EQ(OpenHelpTopic(Program(), QStringLiteral("index.htm"), HelpViewer::kBuiltIn),
            HelpViewer::kBuiltIn);
  HelpWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Contents page"));

  // A link to another topic, taken from the keyboard, stays in the window; Back returns.
  QTextBrowser* browser = window->browser();
  browser->setFocus();
  // Tab moves focus to the page's only link and Return follows it; the title is polled because the
  // new page may load after the key event.
  QTest::keyClick(browser, Qt::Key_Tab);
  QTest::keyClick(browser, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Settings page"; }, 2000))
      << window->windowTitle().toStdString();
  // backward() returns to the contents page, whose title the window shows again at once.
  browser->backward();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Contents page"));

  // The next topic goes to the same window.
  ASSERT_EQ(OpenHelpTopic(Program(), QStringLiteral("id33.htm"), HelpViewer::kBuiltIn),
            HelpViewer::kBuiltIn);
  EXPECT_EQ(OpenWindow(), window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings page"));
}

TEST_F(HelpWindowTest, MissingTopicIsReportedAndOpensNothing) {
  QString shown;
  // This timer fires once the event loop runs inside OpenHelpTopic. It waits up to 2000 ms for a
  // modal widget, keeps the message box text and accepts the box. If no modal appears, shown stays
  // empty and the check below fails.
  QTimer::singleShot(0, [&] {
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000)) {
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  // Even with the desktop viewer asked for, a missing file yields nullopt and leaves no help
  // window open.
  EXPECT_EQ(OpenHelpTopic(Program(), QStringLiteral("id99.htm"), HelpViewer::kDesktop),
            std::nullopt);
  EXPECT_TRUE(shown.contains(QStringLiteral("id99.htm"))) << shown.toStdString();
  EXPECT_EQ(OpenWindow(), nullptr);
}

}  // namespace
}  // namespace vnt
