#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

namespace vnt::inspector {

// The grid: one line per row, the name on the left and the value on the right. Keyboard
// use as in other property grids: Up, Down, Tab and Backtab move between rows (Tab leaves
// the grid after the last row), Home and End jump; F2, typing or a double click edits the
// value; Enter commits and Escape cancels the edit; Tab while editing commits and edits
// the next row.
class PropertyView : public QTreeView {
 public:
  explicit PropertyView(QWidget* parent = nullptr);

  // Width of the name column: pixels, or percent of the grid's width.
  void SetLeftPane(int width, bool percent);
  // Opens the file, font or colour dialog of a row and stores the choice as the user's.
  void Browse(const QPersistentModelIndex& index);

  using QTreeView::edit;

  // Rows replaced or removed under an open editor: the keyboard stays in the grid rather
  // than moving on to the next control.
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 private:
  void ApplyLeftPane();
  bool KeyboardInside() const;

  int left_width_ = 50;
  bool left_percent_ = true;
};

}  // namespace vnt::inspector
