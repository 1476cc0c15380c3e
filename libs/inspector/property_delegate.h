#pragma once

#include <QStyledItemDelegate>

namespace vnt::inspector {

class PropertyView;

// The value editors: a drop-down list for list rows, a line for text rows, and a line with
// a "choose" button (also F4) for file, font and colour rows, which opens the matching
// dialog once the line's edit has been committed.
class PropertyDelegate : public QStyledItemDelegate {
 public:
  explicit PropertyDelegate(PropertyView* view);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  PropertyView* view_;
};

}  // namespace vnt::inspector
