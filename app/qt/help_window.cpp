/*
 * Shows manual topics either through the desktop's handler for local files or in one built-in
 * browser window, held in a function-local QPointer. OpenHelpTopic builds the topic's path,
 * reports a missing file in a box, tries QDesktopServices when the caller asks for it, and
 * otherwise creates the window on first use (deleted when closed), ties it to any active modal
 * dialog and shows the topic there. DesktopHasHtmlViewer probes $BROWSER and xdg-mime, and
 * CloseHelpWindow deletes the window at shutdown.
 */
#include "app/qt/help_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>

#include "app/qt/qt_ui_port.h"
#include "resources/help_topics.h"
#include "resources/message_catalogue.h"

namespace vnt {
namespace {

QString Caption() {
  return QString::fromStdString(Msg(4444, "VANTREL"));
}

// The QPointer turns null once the window is deleted, whether closed by the user
// (WA_DeleteOnClose) or by CloseHelpWindow, so the next OpenHelpTopic builds a fresh one.
QPointer<HelpWindow>& TheHelpWindow() {
  static QPointer<HelpWindow> window;
  return window;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      browser_(new QTextBrowser(this)),
      back_(new QToolButton(this)),
      forward_(new QToolButton(this)) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QStringLiteral("%1 Help").arg(Caption()));
  browser_->setObjectName(QStringLiteral("helpBrowser"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(true);  // http(s) and mailto go to the desktop
  auto* contents = new QToolButton(this);
  back_->setText(QStringLiteral("< &Back"));
  forward_->setText(QStringLiteral("&Forward >"));
  contents->setText(QStringLiteral("&Contents"));
  // Both start greyed; the browser's backwardAvailable and forwardAvailable signals enable them as
  // its history grows.
  back_->setEnabled(false);
  forward_->setEnabled(false);
  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  // contents_ stays empty until the first ShowTopic, so a click before that does nothing.
  connect(contents, &QToolButton::clicked, this, [this] {
    if (!contents_.isEmpty()) browser_->setSource(QUrl::fromLocalFile(contents_));
  });
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    // Topics without a title get the default caption rather than an empty window title.
    setWindowTitle(title.isEmpty() ? QStringLiteral("%1 Help").arg(Caption()) : title);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back_);
  buttons->addWidget(forward_);
  buttons->addWidget(contents);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
  resize(760, 560);
}

void HelpWindow::ShowTopic(const QString& path) {
  const QFileInfo info(path);
  // The contents page is the file named by help::kContents in the same folder as the topic being
  // shown.
  contents_ = info.dir().filePath(
      QString::fromLatin1(help::kContents.data(), static_cast<qsizetype>(help::kContents.size())));
  // The topic's folder becomes the search path, so relative links and images inside a topic
  // resolve against it.
  browser_->setSearchPaths({info.absolutePath()});
  browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool DesktopHasHtmlViewer() {
  // Any non-empty $BROWSER counts at once; the program it names is not checked.
  if (const char* browser = std::getenv("BROWSER"); browser && *browser) return true;
  const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (query.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
    return false;
  }
  QProcess process;
  process.start(query,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  // The query gets 3 seconds; a hung xdg-mime is killed, given one more second to exit, and counts
  // as no viewer.
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  // A viewer needs both exit code 0 and a non-empty handler name on standard output.
  return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}

std::optional<HelpViewer> OpenHelpTopic(const QString& program_directory, const QString& topic,
                                        HelpViewer viewer) {
  // Plain concatenation: the separators must come from program_directory and help::kManualFolder
  // themselves.
  const QString path = program_directory +
                       QString::fromLatin1(help::kManualFolder.data(),
                                           static_cast<qsizetype>(help::kManualFolder.size())) +
                       topic;
  if (!QFile::exists(path)) {
    ShowMessageBox(QStringLiteral("The manual is not installed: %1 was not found.").arg(path),
                   Caption(), kMbOk | kMbIconInformation);
    return std::nullopt;
  }
  // When openUrl fails, control falls through to the built-in window and the result is kBuiltIn.
  if (viewer == HelpViewer::kDesktop && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    return HelpViewer::kDesktop;
  }
  QPointer<HelpWindow>& window = TheHelpWindow();
  if (!window) {
    window = new HelpWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Help is asked for from modal dialogs; a window of their own stays usable beside them,
  // while any other window would be blocked until they close.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
    // winId() forces the native window to exist, so windowHandle() is non-null and the transient
    // parent can be set.
    window->winId();
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(modal->windowHandle());
  }
  window->ShowTopic(path);
  window->show();
  window->raise();
  window->activateWindow();
  return HelpViewer::kBuiltIn;
}

void CloseHelpWindow() {
  // Deleting a null pointer does nothing, so this is harmless when no window is open; the deletion
  // also clears the QPointer.
  delete TheHelpWindow().data();
}

}  // namespace vnt
