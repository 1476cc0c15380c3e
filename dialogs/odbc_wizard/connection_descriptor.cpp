/*
 * Parses and rewrites connection descriptors made of "name=value" pairs separated by ";". Pieces
 * scans the text once, tracking double-quoted runs and braced values so that a ";" inside either
 * does not end a pair. For each non-blank pair it records the span and the position of the first
 * "=". SplitDescriptor, ReplacePairValue and RestoreMaskedPasswords all work from these spans over
 * the given text, so a rewrite splices in one value and keeps the rest of the text as it was
 * spelled. CompleteDescriptor and BuildInsertStatement are plain string assembly.
 */
#include "dialogs/odbc_wizard/connection_descriptor.h"

#include <algorithm>

namespace vnt {
namespace {

// Where one pair stands in the descriptor: [start, end) without its ";", and the position
// of its first "=" (npos without one).
struct Piece {
  size_t start = 0;
  size_t end = 0;
  size_t equals = std::string_view::npos;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '"') out += c;
  }
  return out;
}

// The non-blank pairs of the descriptor, in order.
std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  bool quoted = false;
  bool braced = false;
  size_t start = 0;
  // Records the pair from `start` to `end` if it holds more than blanks, then moves `start` past
  // the ";". The "=" is found within the pair and turned into a position in the whole text: in
  // "A=1;B=2" the second pair starts at 4 and its "=" is at 5.
  auto close = [&](size_t end) {
    if (!Trim(text.substr(start, end - start)).empty()) {
      Piece piece{start, end, text.substr(start, end - start).find('=')};
      if (piece.equals != std::string_view::npos) piece.equals += start;
      pieces.push_back(piece);
    }
    start = end + 1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside braces only "}" matters; quotes and ";" are part of the value. A "}}" is skipped as a
    // literal brace, so "{a}}b}" is one value that ends at the last brace.
    if (braced) {
      if (c == '}') {
        if (i + 1 < text.size() && text[i + 1] == '}') {
          ++i;  // "}}" is a brace inside the value
        } else {
          braced = false;
        }
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '{') {
      braced = true;
    } else if (!quoted && c == ';') {
      close(i);
    }
  }
  // The last pair needs no ";". After a trailing ";" the remaining span is empty and adds nothing.
  // An unclosed brace or quote runs to the end of the text, so everything after it is one pair.
  close(text.size());
  return pieces;
}

std::string_view ValueText(std::string_view text, const Piece& piece) {
  // Without "=", the whole pair serves as the value, just as NameText uses it as the name.
  if (piece.equals == std::string_view::npos)
    return text.substr(piece.start, piece.end - piece.start);
  return text.substr(piece.equals + 1, piece.end - piece.equals - 1);
}

std::string_view NameText(std::string_view text, const Piece& piece) {
  const size_t end = piece.equals == std::string_view::npos ? piece.end : piece.equals;
  return text.substr(piece.start, end - piece.start);
}

}  // namespace

std::string CompleteDescriptor(std::string_view descriptor) {
  std::string text(descriptor);
  // An empty descriptor becomes ";" before the pairs are added, so "" gives ";UID=;PWD=;", whose
  // blank first pair makes no row.
  if (text.empty() || text.back() != ';') text += ';';
  // The search is on an upper-cased copy, so "uid=" or "Pwd=" counts as already present.
  const std::string upper = Upper(text);
  if (upper.find("UID=") == std::string::npos) text += "UID=;";
  if (upper.find("PWD=") == std::string::npos) text += "PWD=;";
  return text;
}

DescriptorRows SplitDescriptor(std::string_view descriptor) {
  DescriptorRows result;
  const std::vector<Piece> pieces = Pieces(descriptor);
  // The count is checked before any row is built, so an oversized descriptor yields no rows at
  // all.
  if (pieces.size() > kMaxDescriptorPairs) {
    result.refusal = "The connection string holds " + std::to_string(pieces.size()) +
                     " pairs; the grid takes at most " + std::to_string(kMaxDescriptorPairs) + ".";
    return result;
  }
  for (const Piece& piece : pieces) {
    GridRow row;
    // Trimmed, then upper-cased, then stripped of quotes: a pair written "\"dbq\"=x" gets the name
    // DBQ and is marked as a file. The length limits apply to the text after the quotes are
    // removed.
    row.name = WithoutQuotes(Upper(Trim(NameText(descriptor, piece))));
    row.value = WithoutQuotes(Trim(ValueText(descriptor, piece)));
    row.file = row.name == "DBQ";
    if (row.name.size() > kMaxPairNameLength) {
      result.refusal = "A name in the connection string is longer than " +
                       std::to_string(kMaxPairNameLength) + " characters.";
    } else if (row.value.size() > kMaxPairValueLength) {
      // The row's name is safe to show; the value may be a password.
      result.refusal = "The value of " + row.name + " is longer than " +
                       std::to_string(kMaxPairValueLength) + " characters.";
    }
    // On the first over-long pair the rows already built are dropped, which keeps the rule that a
    // refusal comes with no rows.
    if (!result.refusal.empty()) {
      result.rows.clear();
      return result;
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

std::optional<std::string> ReplacePairValue(std::string_view descriptor, size_t row,
                                            std::string_view value) {
  const std::vector<Piece> pieces = Pieces(descriptor);
  // `row` counts pieces exactly as SplitDescriptor counts rows, because both skip the same blank
  // pairs.
  if (row >= pieces.size()) return std::nullopt;
  const Piece& piece = pieces[row];
  std::string written(value);
  const bool already_braced =
      written.size() >= 2 && written.front() == '{' && written.back() == '}';
  // Braces keep a ";" from ending the pair and a double quote from starting a quoted run.
  const bool needs_braces = !already_braced && (written.find_first_of(";\"") != std::string::npos ||
                                                (!written.empty() && written.front() == '{'));
  if (needs_braces) {
    std::string braced = "{";
    for (char c : written) {
      braced += c;
      if (c == '}') braced += '}';
    }
    written = braced + "}";
  }
  // A pair without "=" is replaced whole by the value. The text from piece.end on begins with that
  // pair's ";", so replacing row 1 of "A=1;B=2;" with "3" gives "A=1;B=3;".
  const size_t from = piece.equals == std::string_view::npos ? piece.start : piece.equals + 1;
  std::string text(descriptor.substr(0, from));
  text += written;
  text += descriptor.substr(piece.end);
  return text;
}

bool IsPasswordName(std::string_view name) {
  const std::string upper = Upper(Trim(name));
  // Names are compared after trimming and upper-casing, so " pwd " and "Password" both count.
  return upper == "PWD" || upper == "PASSWORD";
}

std::string RestoreMaskedPasswords(std::string_view edited, std::string_view original) {
  constexpr std::string_view kMask = "***";
  std::string text(edited);
  // The original pairs are parsed once. For each masked password, the first original pair with the
  // same name, ignoring case and blanks, supplies its value verbatim, braces included.
  const std::vector<Piece> originals = Pieces(original);
  // From the back, so that earlier positions stay valid while values are put back.
  std::vector<Piece> pieces = Pieces(edited);
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (it->equals == std::string_view::npos) continue;
    const std::string_view name = NameText(edited, *it);
    // Only a value that is exactly "***" after trimming is restored. A password the user retyped
    // stays as typed, and a mask with no matching original pair stays "***".
    if (!IsPasswordName(name) || Trim(ValueText(edited, *it)) != kMask) continue;
    for (const Piece& old : originals) {
      if (old.equals == std::string_view::npos) continue;
      if (Upper(Trim(NameText(original, old))) != Upper(Trim(name))) continue;
      text.replace(it->equals + 1, it->end - it->equals - 1, ValueText(original, old));
      break;
    }
  }
  return text;
}

std::string BuildInsertStatement(std::string_view table, std::string_view fields,
                                 std::string_view values) {
  // The parts are joined exactly as given: ("T", "A,B", "'x'") gives "INSERT INTO T(A,B) VALUES
  // ('x')".
  std::string text = "INSERT INTO ";
  text.append(table).append("(").append(fields).append(") VALUES (").append(values).append(")");
  return text;
}

}  // namespace vnt
