/*
 * Holds the grid's rows in a vector capped by a capacity and presents them to Qt views as a
 * two-column table, name and value. Program changes go through Add, Remove, Clear, Replace and
 * Update, each wrapped in the model's insert, remove, reset or change notifications. User edits
 * arrive through setData or SetUserValue, mark the row changed and call on_user_edit. The look is
 * read on every data call, so edits made through Look() show only once LookChanged tells the
 * views, and the kind and items roles carry what the editors need to pick a widget.
 */
#include "libs/inspector/property_model.h"

namespace vnt::inspector {
namespace {

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;

// Grey used for read-only rows when the look sets no colour of its own.
const QColor kDefaultReadOnlyText(0x80, 0x80, 0x80);

}  // namespace

QStringList SplitItems(const QString& items) {
  return items.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

PropertyModel::PropertyModel() = default;

// Refuses to shrink below the rows already held: with 5 rows, SetCapacity(3) returns false and
// leaves the room as it was. The room starts at 0, so Add returns -1 until this is called.
bool PropertyModel::SetCapacity(int rows) {
  if (rows < Count()) return false;
  capacity_ = rows;
  return true;
}

int PropertyModel::Add(PropertyRow row) {
  if (Count() >= capacity_) return -1;
  const int index = Count();
  beginInsertRows({}, index, index);
  rows_.push_back(std::move(row));
  endInsertRows();
  return index;
}

void PropertyModel::Remove(int index) {
  if (!ValidIndex(index)) return;
  beginRemoveRows({}, index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
}

void PropertyModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int PropertyModel::Replace(std::vector<PropertyRow> rows) {
  beginResetModel();
  // Extra rows are dropped from the end: with room for 10, a list of 12 keeps the first 10 and
  // Replace returns 10.
  if (rows.size() > static_cast<size_t>(capacity_)) rows.resize(static_cast<size_t>(capacity_));
  rows_ = std::move(rows);
  endResetModel();
  return Count();
}

void PropertyModel::Update(int index, const std::function<void(PropertyRow&)>& edit) {
  if (!ValidIndex(index)) return;
  edit(rows_[static_cast<size_t>(index)]);
  // Both columns are reported because a row's fields feed both; unlike SetUserValue this neither
  // marks the row changed nor calls on_user_edit.
  emit dataChanged(this->index(index, kNameColumn), this->index(index, kValueColumn));
}

void PropertyModel::SetUserValue(int index, const QString& value) {
  if (!ValidIndex(index)) return;
  PropertyRow& row = rows_[static_cast<size_t>(index)];
  if (row.read_only || row.value == value) return;
  row.value = value;
  row.changed = true;
  emit dataChanged(this->index(index, kNameColumn), this->index(index, kValueColumn));
  // Called last, after the row is stored and the views are told, so the callback sees the new
  // value.
  if (on_user_edit) on_user_edit(index, row);
}

void PropertyModel::LookChanged() {
  if (Count() > 0) emit dataChanged(index(0, kNameColumn), index(Count() - 1, kValueColumn));
}

int PropertyModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

int PropertyModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant PropertyModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ValidIndex(index.row())) return {};
  const PropertyRow& row = Row(index.row());
  const bool value_column = index.column() == kValueColumn;
  switch (role) {
    case Qt::DisplayRole:
      return value_column ? row.value : row.name;
    case Qt::EditRole:
      return value_column ? row.value : QVariant();
    case Qt::ToolTipRole:
      return look_.tooltips && !row.description.isEmpty() ? QVariant(row.description) : QVariant();
    case Qt::AccessibleDescriptionRole:
      return row.description;
    case Qt::FontRole: {
      // A changed row is marked by its bold name and value.
      if (!look_.font && !row.changed) return {};
      QFont font = look_.font.value_or(QFont());
      font.setBold(row.changed);
      return font;
    }
    case Qt::ForegroundRole:
      if (row.read_only) {
        return look_.read_only_text.isValid() ? look_.read_only_text : kDefaultReadOnlyText;
      }
      return look_.text.isValid() ? QVariant(look_.text) : QVariant();
    case Qt::BackgroundRole: {
      const QColor& color = value_column ? look_.value_background : look_.name_background;
      return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::DecorationRole:
      if (value_column && row.kind == PropertyKind::kColor) {
        QColor color(row.value.trimmed());
        if (color.isValid()) return color;
      }
      return {};
    case kKindRole:
      return static_cast<int>(row.kind);
    case kItemsRole:
      return row.items;
    default:
      return {};
  }
}

bool PropertyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kValueColumn ||
      !ValidIndex(index.row()))
    return false;
  if (Row(index.row()).read_only) return false;
  // Returns true even when the value equals the shown one, in which case SetUserValue leaves the
  // row as it was.
  SetUserValue(index.row(), value.toString());
  return true;
}

Qt::ItemFlags PropertyModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !ValidIndex(index.row())) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kValueColumn && !Row(index.row()).read_only) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant PropertyModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kNameColumn) return QStringLiteral("Property");
  if (section == kValueColumn) return QStringLiteral("Value");
  return {};
}

}  // namespace vnt::inspector
