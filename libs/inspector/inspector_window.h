#pragma once

#include <QPalette>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolBar;

namespace vnt::inspector {

class PropertyModel;
class PropertyView;
struct GridLook;

// One entry of the toolbar as the program described it.
struct ToolbarEntry {
  bool separator = false;
  int image = 0;
  bool enabled = true;
  QString text;
  int id = 0;  // 3000, 3001, ... for buttons
};

struct ToolbarSpec {
  int room = 0;
  bool shown = false;
  std::vector<ToolbarEntry> entries;
  int ButtonCount() const;
};

// The inspector window: toolbar, grid, description pane, Save and Cancel. Controls are
// named after their ids ("id2001", "id2002", "id3000", ...) and parts by role
// ("inspectorGrid", "inspectorDescription", "inspectorToolbar").
class InspectorWindow : public QWidget {
 public:
  // `embedded`: a child widget of `owner` rather than a window of its own.
  InspectorWindow(QWidget* owner, bool embedded, PropertyModel* model, int flags);

  QWidget* Owner() const { return owner_; }
  bool Embedded() const { return embedded_; }
  PropertyView* Grid() const { return grid_; }
  QLabel* Description() const { return description_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CancelButton() const { return cancel_; }
  QToolBar* Toolbar() const { return toolbar_; }

  void ApplyFlags(int flags);
  void ApplyToolbar(const ToolbarSpec& spec);
  void ApplyLook(const GridLook& look, int font_points);
  void ShowDescriptionOf(const QModelIndex& index);

  // Pressed buttons (Save, Cancel, toolbar) by control id and label.
  std::function<void(int id, const QString& label)> on_button;
  // The window is closing (by any means).
  std::function<void()> on_close;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* owner_;
  bool embedded_;
  PropertyModel* model_;
  PropertyView* grid_;
  QLabel* description_;
  QPushButton* save_;
  QPushButton* cancel_;
  QToolBar* toolbar_;
  QWidget* button_row_;
  QPalette grid_palette_;  // the grid's own colours, before the program's
};

}  // namespace vnt::inspector
