/*
 * Turns a tree view into a flat two-column property grid: one selectable line per row, editing
 * only in the value column through the property delegate, and a name column whose width is kept in
 * pixels or in percent of the viewport on every resize. Cursor moves are rewritten so they land on
 * a value cell and so Tab and Backtab leave the grid at its ends. Focus is noted before the view
 * resets or loses rows and given back afterwards. Browse reads a row's kind, value and items
 * through the model's roles, runs the matching dialog and writes the choice back through setData,
 * so it counts as the user's edit.
 */
#include "libs/inspector/property_view.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QPointer>

#include <algorithm>

#include "libs/inspector/property_delegate.h"
#include "libs/inspector/property_model.h"
#include "libs/inspector/property_row.h"
#include "libs/inspector/value_text.h"

namespace vnt::inspector {
namespace {

constexpr int kValueColumn = 1;

// Runs a dialog owned by `owner` on the heap: should the owner go away while the dialog
// is open, the dialog goes with it and the caller learns so from the null result.
template <typename Dialog>
bool RunDialog(QPointer<Dialog>& dialog) {
  // exec() runs a nested event loop; the QPointer is cleared if the dialog was deleted meanwhile,
  // so the result counts only together with a live pointer.
  const int result = dialog->exec();
  return dialog && result == QDialog::Accepted;
}

}  // namespace

PropertyView::PropertyView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(true);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  setItemDelegate(new PropertyDelegate(this));
}

void PropertyView::SetLeftPane(int width, bool percent) {
  left_width_ = width;
  left_percent_ = percent;
  ApplyLeftPane();
}

void PropertyView::ApplyLeftPane() {
  const int available = viewport()->width();
  int width = left_percent_ ? available * left_width_ / 100 : left_width_;
  // Leaves at least 20 pixels for the value column and gives the names at least 20: at 400 pixels
  // wide and 50 percent the names get 200; at 10 pixels wide the width falls below 20 and is
  // raised to 20.
  if (available > 0) width = std::min(width, available - 20);
  header()->resizeSection(0, std::max(width, 20));
}

bool PropertyView::KeyboardInside() const {
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

void PropertyView::reset() {
  // Read before the base call, which closes an open editor and would let focus move on to the next
  // control.
  const bool inside = KeyboardInside();
  QTreeView::reset();
  if (inside) setFocus(Qt::OtherFocusReason);
}

void PropertyView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  const bool inside = KeyboardInside();
  QTreeView::rowsAboutToBeRemoved(parent, start, end);
  if (inside) setFocus(Qt::OtherFocusReason);
}

void PropertyView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  ApplyLeftPane();
}

QModelIndex PropertyView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (!model()) return {};
  const int rows = model()->rowCount();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  // With no current row, row is -1: Down, Up and Tab then go to row 0, while Backtab leaves the
  // grid.
  const int row = current.isValid() ? current.row() : -1;
  int target = row;
  switch (action) {
    case MoveNext:
      // Past the last row Tab leaves the grid for the next control.
      if (row + 1 >= rows) return {};
      target = row + 1;
      break;
    case MovePrevious:
      if (row <= 0) return {};
      target = row - 1;
      break;
    case MoveDown:
      target = std::min(row + 1, rows - 1);
      break;
    case MoveUp:
      target = std::max(row - 1, 0);
      break;
    case MoveHome:
      target = 0;
      break;
    case MoveEnd:
      target = rows - 1;
      break;
    case MovePageUp:
    case MovePageDown: {
      // Paging uses the base view's own row arithmetic, which knows the visible height; an invalid
      // result keeps the current row.
      const QModelIndex moved = QTreeView::moveCursor(action, modifiers);
      target = moved.isValid() ? moved.row() : std::max(row, 0);
      break;
    }
    case MoveLeft:
    case MoveRight:
      target = std::max(row, 0);
      break;
  }
  return model()->index(target, kValueColumn);
}

bool PropertyView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Only values are edited: a click or key on a name edits the value beside it.
  if (index.isValid() && index.column() != kValueColumn)
    return QTreeView::edit(index.siblingAtColumn(kValueColumn), trigger, event);
  return QTreeView::edit(index, trigger, event);
}

void PropertyView::Browse(const QPersistentModelIndex& index) {
  if (!index.isValid() || !model()) return;
  const QModelIndex value_index = index.sibling(index.row(), kValueColumn);
  // Read-only rows, which the model flags as not editable, open no dialog.
  if (!(model()->flags(value_index) & Qt::ItemIsEditable)) return;
  const auto kind =
      static_cast<PropertyKind>(model()->data(value_index, PropertyModel::kKindRole).toInt());
  const QString value = model()->data(value_index, Qt::EditRole).toString();
  const QString items = model()->data(value_index, PropertyModel::kItemsRole).toString();
  const QString title = model()->data(index.sibling(index.row(), 0), Qt::DisplayRole).toString();

  QString chosen;
  if (kind == PropertyKind::kFile) {
    QPointer<QFileDialog> dialog = new QFileDialog(this, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(FileDialogFilter(items));
    const QFileInfo current(value.trimmed());
    // An empty value leaves the dialog at its default directory; otherwise it opens in the value's
    // folder and preselects the file when it still exists.
    if (!value.trimmed().isEmpty() && current.dir().exists()) {
      dialog->setDirectory(current.dir());
      if (current.exists()) dialog->selectFile(current.fileName());
    }
    const bool accepted = RunDialog(dialog);
    if (accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().front();
    // Deleted here rather than left to the parent; when the parent already took it the QPointer is
    // null and deleting nullptr does nothing.
    delete dialog.data();
    if (!accepted) return;
  } else if (kind == PropertyKind::kFont) {
    QPointer<QFontDialog> dialog = new QFontDialog(FontFromText(value, font()), this);
    dialog->setWindowTitle(title);
    const bool accepted = RunDialog(dialog);
    if (accepted) chosen = FontToText(dialog->selectedFont());
    delete dialog.data();
    if (!accepted) return;
  } else if (kind == PropertyKind::kColor) {
    QPointer<QColorDialog> dialog = new QColorDialog(QColor(value.trimmed()), this);
    dialog->setWindowTitle(title);
    const bool accepted = RunDialog(dialog);
    if (accepted) chosen = dialog->selectedColor().name();
    delete dialog.data();
    if (!accepted) return;
  } else {
    return;
  }
  // The rows may have been replaced while the dialog was open.
  if (chosen.isEmpty() || !index.isValid()) return;
  // Going through setData rather than SetUserValue keeps the read-only check and marks the edit as
  // the user's.
  model()->setData(index.sibling(index.row(), kValueColumn), chosen, Qt::EditRole);
}

}  // namespace vnt::inspector
