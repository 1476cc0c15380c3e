#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// The wizard's connection descriptor: a connection string as the user builds it in the
// grid, "KEY=value;KEY=value;...". A pair ends at a ";" that is neither inside double quotes
// nor inside a braced value ("DRIVER={Text (*.txt; *.csv)}" stays one pair).

inline constexpr size_t kMaxDescriptorPairs = 17;
inline constexpr size_t kMaxPairNameLength = 254;
inline constexpr size_t kMaxPairValueLength = 256;

// One row of the wizard's grid.
struct GridRow {
  std::string name;
  std::string value;
  bool file = false;  // a database file: the row gets a file picker instead of an edit box
  bool operator==(const GridRow&) const = default;
};

// The rows of a descriptor, or why it cannot be shown in the grid (refusal not empty, no
// rows): more pairs than the grid holds, or a name or value longer than a row takes.
struct DescriptorRows {
  std::vector<GridRow> rows;
  std::string refusal;
};

// The descriptor with a final ";" and the UID and PWD pairs the user fills in, when its
// upper-case form does not hold them yet.
std::string CompleteDescriptor(std::string_view descriptor);

// One row per pair, in order: name = text before the first "=" (the whole pair without one)
// in upper case; value = text after it (the whole pair without one), blanks, tabs and line
// breaks around it removed (around the name too); double quotes are dropped from both. A pair named
// DBQ is a file. Blank pairs (";;", the end after the final ";") make no row.
DescriptorRows SplitDescriptor(std::string_view descriptor);

// The descriptor with the value of its row-th pair (counted as SplitDescriptor counts rows)
// replaced by `value`; the rest of the text stays as it was. A value holding ";" or a double
// quote, or starting with "{", is written in braces (a closing brace doubled), so it stays one
// pair and the pairs after it are still found. nullopt when there is no such
// pair.
std::optional<std::string> ReplacePairValue(std::string_view descriptor, size_t row,
                                            std::string_view value);

// Whether a pair carries a password (PWD or PASSWORD, any case).
bool IsPasswordName(std::string_view name);

// `edited` is a descriptor that was shown with its passwords masked and then edited by hand:
// each password pair whose value is still the mask gets the value of the pair of the same
// name in `original` back.
std::string RestoreMaskedPasswords(std::string_view edited, std::string_view original);

// "INSERT INTO " + table + "(" + fields + ") VALUES (" + values + ")".
std::string BuildInsertStatement(std::string_view table, std::string_view fields,
                                 std::string_view values);

}  // namespace vnt
