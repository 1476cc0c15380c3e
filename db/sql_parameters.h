#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// Turns a statement template into SQL text with parameter markers, so that no value ever
// enters the SQL text: every value is bound to a marker when the statement runs.
//
// The template arrives as pieces: the template's own text, and the places where its fields
// stand. The text is followed as SQL (string literals, quoted names, comments):
//   - a quoted literal that holds fields, '...BARCODE...', becomes one "?" whose value is
//     the literal's own text (a doubled quote read as one) with each field's value in its
//     place; E'...' and N'...' likewise; a literal without fields stays as it is;
//   - a field outside quotes becomes a "?" that takes only a plain number;
//   - where "..." is a string literal (servers of the MySQL family), it is treated as '...';
//     elsewhere "..." and `...` are names, and a field inside one refuses the template;
//   - a field inside a comment refuses the template;
//   - a backslash before a closing quote is read as an escape by some servers and not by
//     others, so where the template has one, fields after it refuse the template (the
//     place of the markers would depend on the server); a literal around a field may not
//     hold a backslash at all, for the same reason.

// One piece of a template: its own text (field < 0) or the place of field `field`.
struct SqlTemplatePiece {
  int field = -1;
  std::string text;
  bool operator==(const SqlTemplatePiece&) const = default;
};

struct SqlParameter {
  // Stood inside quotes (any text) or alone (a plain number only).
  bool quoted = true;
  // The value: literal text and fields, in order.
  std::vector<SqlTemplatePiece> pieces;
  bool operator==(const SqlParameter&) const = default;
};

struct ParameterizedSql {
  std::string text;  // the statement, one "?" per parameter
  std::vector<SqlParameter> parameters;
  std::string problem;  // not empty: the template cannot take its fields; why
};

// double_quoted_strings: the server reads "..." as a string literal.
ParameterizedSql ParameterizeSql(std::span<const SqlTemplatePiece> pieces,
                                 bool double_quoted_strings);

// A parameter's value for one record: its pieces with field i taken from fields[i].
std::string ParameterValue(const SqlParameter& parameter, std::span<const std::string_view> fields);

// Whether text is a plain decimal number: an optional sign, digits with an optional
// fraction, an optional exponent.
bool IsPlainNumber(std::string_view text);

}  // namespace vnt
