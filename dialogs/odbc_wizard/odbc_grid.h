#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/odbc_wizard/connection_descriptor.h"

class QLineEdit;
class QPushButton;

namespace vnt {

// The wizard's two-column grid: one row of fixed height per name/value pair, the border
// between the columns movable with the mouse, and an in-place editor over the selected
// row's value (an edit box, or a "..." button that picks a file for a file row). Password
// values are drawn and edited masked.
class OdbcGrid : public QListWidget {
 public:
  static constexpr int kRowHeight = 20;

  explicit OdbcGrid(QWidget* parent);

  void SetRows(std::vector<GridRow> rows);
  const std::vector<GridRow>& rows() const { return rows_; }
  // 0 until the first row is drawn, then the x position of the column border.
  int splitter_x() const { return splitter_x_; }
  bool dragging() const { return dragging_; }
  QLineEdit* edit_box() const { return edit_; }
  QPushButton* file_button() const { return button_; }

  // A row's value changed by the user (edit box or file picker).
  std::function<void(int row, const std::string& value)> on_value_changed;
  // A value was refused (too long); the text says why.
  std::function<void(const std::string& why)> on_refused;
  // Asks for a database file; "" when the user cancels.
  std::function<std::string()> pick_file;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class OdbcGridDelegate;

  void HideEditors();
  void PlaceEditors();
  void EndDrag(bool keep_position);
  bool NearSplitter(int x) const;
  int ClampDrag(int x) const;
  void TakeValue(int row, const std::string& value);

  std::vector<GridRow> rows_;
  int splitter_x_ = 0;
  bool dragging_ = false;
  int drag_x_ = 0;
  QPushButton* button_ = nullptr;
  QLineEdit* edit_ = nullptr;
};

}  // namespace vnt
