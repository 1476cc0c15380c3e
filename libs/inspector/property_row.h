#pragma once

#include <QString>

#include <cstdint>

namespace vnt::inspector {

// Kinds of property, as numbered in the C interface.
enum class PropertyKind : int32_t { kList = 0, kText = 1, kFont = 2, kColor = 3, kFile = 4 };

inline bool ValidKind(int32_t kind) {
  return kind >= 0 && kind <= 4;
}

// One row of the grid.
struct PropertyRow {
  QString name;
  QString value;  // the shown value
  QString description;
  QString items;  // list choices "A|B|C", or a file row's filter
  QString tag;    // item tag: free text the program keeps with the row
  PropertyKind kind = PropertyKind::kText;
  int32_t user_data = 0;
  bool read_only = false;
  bool changed = false;  // the user has changed the value

  friend bool operator==(const PropertyRow&, const PropertyRow&) = default;
};

}  // namespace vnt::inspector
