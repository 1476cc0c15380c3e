#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QTextBrowser;
class QToolButton;

namespace vnt {

// The program's own help viewer: the manual's topics in a text browser with Back, Forward
// and Contents. Used where the desktop has no program for HTML pages (a bare X server, a
// kiosk session), so that Help still shows the manual. Links between topics stay in the
// window; links to the web go to the desktop's browser, if any.
class HelpWindow final : public QWidget {
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Shows the topic file `path` (an absolute path inside the manual folder).
  void ShowTopic(const QString& path);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
  QToolButton* back_;
  QToolButton* forward_;
  QString contents_;
};

// How Help shows a topic: the desktop's program for HTML pages when it has one, else the
// built-in window.
enum class HelpViewer { kDesktop, kBuiltIn };

// Whether this desktop names a program for HTML pages: $BROWSER, or a default that
// `xdg-mime` reports for text/html (the handler `xdg-open` would start).
bool DesktopHasHtmlViewer();

// Opens help topic `topic` (a file name inside manual/ of `program_directory`). A missing
// manual is reported in a box. The desktop viewer is tried first when `viewer` says so and
// the built-in window is used when it fails. The built-in window is one per program: a
// later call shows the topic in it and raises it. Returns the viewer that took the topic,
// or nothing when the topic is missing.
std::optional<HelpViewer> OpenHelpTopic(const QString& program_directory, const QString& topic,
                                        HelpViewer viewer);

// Closes the built-in window, if open (shutdown).
void CloseHelpWindow();

}  // namespace vnt
