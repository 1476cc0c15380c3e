/*
 * Shows each trace line as a row holding its arrival time and its decoded text, and keeps a line
 * count in the status bar. When the constructor opens an output file, AddLine also appends the raw
 * bytes there. Save exports the rows as they are shown, and Clear empties only the list.
 */
#include "tools/dbgview/debug_viewer_window.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStatusBar>
#include <QTime>
#include <QTreeWidget>

#include "diag/trace_protocol.h"

namespace vnt::dbgview {
namespace {

// Trace lines are the program's status texts: UTF-8 where they are valid UTF-8, otherwise
// 8-bit text (scanned values) shown as Latin-1.
QString Decode(const QByteArray& bytes) {
  // A lone byte such as 0xE9 is not valid UTF-8, so it decodes to U+FFFD and the line is then
  // shown as Latin-1 'é'. Valid UTF-8 that itself contains U+FFFD is also shown as Latin-1.
  QString text = QString::fromUtf8(bytes);
  return text.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : text;
}

}  // namespace

DebugViewerWindow::DebugViewerWindow(const QString& output, QWidget* parent)
    : QMainWindow(parent), list_(new QTreeWidget(this)), count_(new QLabel(this)) {
  setWindowTitle(QString::fromLatin1(diag::kTraceViewerTitle));
  list_->setColumnCount(2);
  list_->setHeaderLabels({tr("Time"), tr("Line")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  // The time column fits its text, and the line column takes the rest of the width.
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setCentralWidget(list_);
  statusBar()->addWidget(count_);
  count_->setText(tr("0 lines"));

  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&Save..."), QKeySequence::Save, this, &DebugViewerWindow::Save);
  file->addAction(tr("&Clear"), this, &DebugViewerWindow::Clear);
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  resize(720, 420);

  // If the file cannot be opened, the viewer only warns and keeps running; lines are then only
  // shown.
  if (!output.isEmpty()) {
    output_.setFileName(output);
    // Append keeps what earlier runs wrote to the same file.
    if (!output_.open(QIODevice::WriteOnly | QIODevice::Append)) {
      qWarning("dbgview: cannot open %s", qPrintable(output));
    }
  }
}

void DebugViewerWindow::AddLine(const QByteArray& line) {
  if (output_.isOpen()) {
    // The raw bytes are written, not the decoded text. Each line is flushed, so the file is
    // complete up to the last line even if the viewer is killed.
    output_.write(line + '\n');
    output_.flush();
  }
  // Passing list_ as parent adds the item as a new last top-level row, and scrolling to it keeps
  // the newest line in view.
  auto* item = new QTreeWidgetItem(
      list_, {QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), Decode(line)});
  list_->scrollToItem(item);
  // %n picks the singular or plural form from the row count, which also counts rows from before
  // any Clear that followed.
  count_->setText(tr("%n line(s)", nullptr, list_->topLevelItemCount()));
}

void DebugViewerWindow::Save() {
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Save trace lines"), QStringLiteral("trace.txt"),
                                   tr("Text files (*.txt);;All files (*)"));
  if (path.isEmpty()) return;
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list_->topLevelItem(i);
      // Rows are written from their shown text as UTF-8, so a line shown as Latin-1 is saved
      // re-encoded.
      file.write((item->text(0) + '\t' + item->text(1) + '\n').toUtf8());
    }
    // commit replaces the target file only when every write succeeded; any open or write failure
    // ends at the warning below.
    if (file.commit()) return;
  }
  QMessageBox::warning(this, windowTitle(),
                       tr("Cannot write %1: %2").arg(path, file.errorString()));
}

void DebugViewerWindow::Clear() {
  // The output file is left as it is; only the list and its count are reset.
  list_->clear();
  count_->setText(tr("0 lines"));
}

}  // namespace vnt::dbgview
