#pragma once

#include "events/script/syntax_tree.h"
#include "events/script/value.h"

namespace vnt::script {

// The operators on values that are not objects (the caller resolves default members).
// `left_literal` / `right_literal` tell a comparison that an operand was written as a
// constant: a string variable compared with a numeric constant is compared as a number, a
// numeric variable compared with a string constant as a string.
Value ApplyBinary(Op op, const Value& a, const Value& b, bool left_literal = false,
                  bool right_literal = false);
Value ApplyUnary(Op op, const Value& a);

// -1, 0 or 1; throws 13 when the values cannot be compared. Null must be handled first.
int CompareValues(const Value& a, const Value& b, bool text_compare, bool left_literal = false,
                  bool right_literal = false);

// String comparison, binary or case-insensitive: -1, 0 or 1.
int CompareText(std::string_view a, std::string_view b, bool text_compare);

}  // namespace vnt::script
