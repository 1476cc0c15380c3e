#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "libs/inspector/property_row.h"

namespace vnt::inspector {

// Colours and font the grid draws its rows with; an invalid colour or an unset font means
// the style's own.
struct GridLook {
  QColor name_background;
  QColor value_background;
  QColor text;
  QColor highlight;
  QColor highlight_text;
  QColor read_only_text;
  std::optional<QFont> font;
  bool tooltips = false;
};

// The rows of the grid: column 0 the name, column 1 the shown value. Rows are limited to
// the allocated room. Edits through setData (the views' editors) are the user's: they set
// the row's changed flag and are reported through on_user_edit; the Set functions are the
// program's and report nothing.
class PropertyModel : public QAbstractTableModel {
 public:
  PropertyModel();

  int Capacity() const { return capacity_; }
  // False when the rows present do not fit into the new room.
  bool SetCapacity(int rows);
  int Count() const { return static_cast<int>(rows_.size()); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  const PropertyRow& Row(int index) const { return rows_[static_cast<size_t>(index)]; }

  // Index of the new row, or -1 when the room is full.
  int Add(PropertyRow row);
  void Remove(int index);
  void Clear();
  // Replaces all rows (cut to the room); returns how many were taken.
  int Replace(std::vector<PropertyRow> rows);
  // Replaces one row's fields through `edit`, then tells the views.
  void Update(int index, const std::function<void(PropertyRow&)>& edit);
  // A value the user chose (the editors, the browse dialogs): sets the changed flag and
  // calls on_user_edit when the value differs from the shown one.
  void SetUserValue(int index, const QString& value);

  GridLook& Look() { return look_; }
  // Tells the views that colours, font or tooltips changed.
  void LookChanged();

  std::function<void(int index, const PropertyRow& row)> on_user_edit;

  // Roles beyond Qt's through which the editors learn a row's kind and items.
  static constexpr int kKindRole = Qt::UserRole + 1;
  static constexpr int kItemsRole = Qt::UserRole + 2;

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  int capacity_ = 0;
  std::vector<PropertyRow> rows_;
  GridLook look_;
};

// The choices of a list row: its items split at "|", empty entries left out.
QStringList SplitItems(const QString& items);

}  // namespace vnt::inspector
