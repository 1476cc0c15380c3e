/*
 * Turns script text into a flat token vector in one left-to-right pass, tracking line and column
 * for error positions. Run looks at the current character and hands numbers, strings, dates and
 * &H/&O literals to helpers; it handles blanks, line ends, comments and continuations itself. Each
 * helper advances pos_ and pushes its own token. Every run ends with a kNewLine token and then a
 * kEnd token, so the last statement always looks terminated. Errors throw ScriptException carrying
 * the offending token's start position.
 */
#include "events/script/lexer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "events/script/date_time.h"
#include "events/script/script_error.h"

namespace vnt::script {
namespace {

// Names start with a letter only, so a "_" that is not a line continuation falls through to the
// operator switch and fails with 1032.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  std::vector<Token> Run() {
    // Tracks whether a blank, a line start or a ':' came before the next token. It starts true so
    // the first token counts as preceded by a blank, and it also gates the " _" continuation.
    bool space = true;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
        Advance();
        space = true;
        continue;
      }
      if (c == '\r' || c == '\n') {
        EmitNewLine();
        space = true;
        continue;
      }
      if (c == '\'') {
        SkipComment();
        continue;
      }
      // ContinuationFollows moves pos_ past the line end itself when it succeeds. When other text
      // follows the "_", it returns false with pos_ untouched.
      if (c == '_' && space && ContinuationFollows()) {
        space = true;
        continue;
      }
      Token t;
      t.space_before = space;
      t.line = line_;
      t.column = Column();
      space = false;
      if (IsIdentStart(c)) {
        size_t start = pos_;
        while (pos_ < src_.size() && IsIdentChar(src_[pos_])) Advance();
        t.kind = Tok::kIdent;
        t.text = std::string(src_.substr(start, pos_ - start));
        // Names longer than 255 characters fail with 1030.
        if (t.text.size() > 255) Fail(1030, t.line, t.column);
        t.lower = ToLower(t.text);
        // A name spelled "rem" in any case discards the rest of the line. "Remark" is a different
        // name, because the loop above already took every identifier character.
        if (t.lower == "rem" && (pos_ >= src_.size() || !IsIdentChar(src_[pos_]))) {
          SkipComment();
          continue;
        }
        tokens_.push_back(std::move(t));
        continue;
      }
      // The text between the brackets becomes the name verbatim, blanks included: "[my var]" gives
      // "my var". The closing ']' must be on the same line, else 1007.
      if (c == '[') {  // [any name]
        size_t end = src_.find(']', pos_);
        size_t eol = src_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos || (eol != std::string_view::npos && eol < end))
          Fail(1007, line_, Column());
        t.kind = Tok::kIdent;
        t.text = std::string(src_.substr(pos_ + 1, end - pos_ - 1));
        t.lower = ToLower(t.text);
        while (pos_ <= end) Advance();
        tokens_.push_back(std::move(t));
        continue;
      }
      // A leading '.' starts a number only when a digit follows, as in ".5". Otherwise it is a
      // member-access dot.
      if (std::isdigit(static_cast<unsigned char>(c)) ||
          (c == '.' && pos_ + 1 < src_.size() &&
           std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        LexNumber(t);
        continue;
      }
      if (c == '"') {
        LexString(t);
        continue;
      }
      if (c == '#') {
        LexDate(t);
        continue;
      }
      if (c == '&' && pos_ + 1 < src_.size() &&
          (src_[pos_ + 1] == 'h' || src_[pos_ + 1] == 'H' || src_[pos_ + 1] == 'o' ||
           src_[pos_ + 1] == 'O' || std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
        // When LexRadix finds no digits, as in "&Hz", it returns false with pos_ unchanged, and
        // '&' becomes the concatenation operator below.
        if (LexRadix(t)) continue;
      }
      Advance();
      switch (c) {
        case '(': t.kind = Tok::kLParen; break;
        case ')': t.kind = Tok::kRParen; break;
        case ',': t.kind = Tok::kComma; break;
        case '.': t.kind = Tok::kDot; break;
        case '+': t.kind = Tok::kPlus; break;
        case '-': t.kind = Tok::kMinus; break;
        case '*': t.kind = Tok::kStar; break;
        case '/': t.kind = Tok::kSlash; break;
        case '\\': t.kind = Tok::kBackslash; break;
        case '^': t.kind = Tok::kCaret; break;
        case '&': t.kind = Tok::kAmp; break;
        case '=': t.kind = Tok::kEq; break;
        // A ':' ends a statement like a line break, but line_ does not advance. The colon flag
        // lets the parser tell the two apart.
        case ':':
          t.kind = Tok::kNewLine;
          t.colon = true;
          space = true;
          break;
        case '<':
          // Two-character operators consume their second character here. Advance already consumed
          // the first.
          if (Peek('>')) t.kind = Tok::kNe, Advance();
          else if (Peek('=')) t.kind = Tok::kLe, Advance();
          else t.kind = Tok::kLt;
          break;
        case '>':
          if (Peek('=')) t.kind = Tok::kGe, Advance();
          else t.kind = Tok::kGt;
          break;
        default: Fail(1032, t.line, t.column);
      }
      tokens_.push_back(std::move(t));
    }
    // The trailing kNewLine and kEnd take the final position, so errors at the end of text point
    // past the last character.
    Token nl;
    nl.kind = Tok::kNewLine;
    nl.line = line_;
    nl.column = Column();
    tokens_.push_back(nl);
    Token end;
    end.line = line_;
    end.column = Column();
    tokens_.push_back(end);
    return std::move(tokens_);
  }

 private:
  // ThrowError builds the exception. The catch attaches the position where the token started, not
  // where scanning stopped, and rethrows.
  [[noreturn]] void Fail(int number, int line, int column) {
    try {
      ThrowError(number);
    } catch (ScriptException& e) {
      e.error.line = line;
      e.error.column = column;
      throw;
    }
  }
  int Column() const { return static_cast<int>(pos_ - line_start_) + 1; }
  void Advance() { ++pos_; }
  bool Peek(char c) const { return pos_ < src_.size() && src_[pos_] == c; }

  void EmitNewLine() {
    Token t;
    t.kind = Tok::kNewLine;
    t.line = line_;
    t.column = Column();
    t.space_before = true;
    // "\r\n" counts as one line end, as does a lone '\r' or '\n'.
    if (src_[pos_] == '\r' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    line_start_ = pos_;
    tokens_.push_back(std::move(t));
  }

  // Stops before the line end, so the following EmitNewLine still produces the statement's
  // kNewLine.
  void SkipComment() {
    while (pos_ < src_.size() && src_[pos_] != '\r' && src_[pos_] != '\n') ++pos_;
  }

  // "_" after a blank, followed by blanks and a line end, joins the next line.
  bool ContinuationFollows() {
    // pos_ is on the '_'. When the blanks run to the end of the text, this also counts as a
    // continuation. line_ is still counted, so tokens after a joined line report their true line.
    size_t p = pos_ + 1;
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t')) ++p;
    if (p < src_.size() && src_[p] != '\r' && src_[p] != '\n') return false;
    if (p < src_.size() && src_[p] == '\r' && p + 1 < src_.size() && src_[p + 1] == '\n') ++p;
    pos_ = p < src_.size() ? p + 1 : p;
    ++line_;
    line_start_ = pos_;
    return true;
  }

  // Reads digits, an optional fraction and an optional exponent. "1e" or "1e+" without digits
  // fails with 1031, and so does a letter directly after, as in "12abc". Integral text up to
  // 2147483647 becomes Value::Number; anything with '.', an exponent or a larger value becomes
  // Double, so "2147483648" and "1.0" are both Double. A single type suffix is skipped and is not
  // part of text.
  void LexNumber(Token& t) {
    size_t start = pos_;
    while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    bool is_float = false;
    if (Peek('.')) {
      is_float = true;
      ++pos_;
      while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
      if (p < src_.size() && std::isdigit(static_cast<unsigned char>(src_[p]))) {
        is_float = true;
        pos_ = p;
        while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_])))
          ++pos_;
      } else {
        Fail(1031, t.line, t.column);
      }
    }
    if (pos_ < src_.size() && IsIdentStart(src_[pos_])) Fail(1031, t.line, t.column);
    std::string text(src_.substr(start, pos_ - start));
    double d = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(d)) Fail(1031, t.line, t.column);
    t.kind = Tok::kNumber;
    t.text = text;
    if (!is_float && d <= 2147483647.0) {
      t.value = Value::Number(static_cast<int64_t>(d));
    } else {
      t.value = Value::Double(d);
    }
    if (pos_ < src_.size() && (src_[pos_] == '&' || src_[pos_] == '#' || src_[pos_] == '!' ||
                               src_[pos_] == '@')) {
      ++pos_;  // type suffixes are accepted and ignored
    }
    tokens_.push_back(std::move(t));
  }

  // pos_ is on '&'. "&H" gives base 16, while "&O" or a bare digit gives base 8, so "&9" fails
  // with 1031. Values above 0xFFFFFFFF also fail.
  bool LexRadix(Token& t) {
    size_t p = pos_ + 1;
    int base = 8;
    if (src_[p] == 'h' || src_[p] == 'H') base = 16, ++p;
    else if (src_[p] == 'o' || src_[p] == 'O') ++p;
    uint64_t n = 0;
    size_t digits = 0;
    while (p < src_.size()) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(src_[p])));
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else break;
      if (digit >= base) Fail(1031, t.line, t.column);
      n = n * base + digit;
      if (n > 0xFFFFFFFFull) Fail(1031, t.line, t.column);
      ++digits;
      ++p;
    }
    if (digits == 0) return false;
    bool force_long = false;
    if (p < src_.size() && src_[p] == '&') force_long = true, ++p;
    pos_ = p;
    t.kind = Tok::kNumber;
    // Up to 0xFFFF without a trailing '&', the bits are read as a signed Integer: &HFFFF is -1,
    // while &HFFFF& is Long 65535. Larger values are reinterpreted as 32-bit, so &HFFFFFFFF is
    // Long -1.
    if (n <= 0xFFFF && !force_long) {
      t.value = Value::Integer(static_cast<int16_t>(n));
    } else {
      t.value = Value::Long(static_cast<int32_t>(static_cast<uint32_t>(n)));
    }
    tokens_.push_back(std::move(t));
    return true;
  }

  // A doubled quote inside the string stands for one quote: "say ""hi""" gives say "hi". Reaching
  // a line end or the end of text before the closing quote fails with 1033.
  void LexString(Token& t) {
    ++pos_;
    std::string text;
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\r' || src_[pos_] == '\n')
        Fail(1033, t.line, t.column);
      char c = src_[pos_++];
      if (c == '"') {
        if (Peek('"')) {
          text += '"';
          ++pos_;
          continue;
        }
        break;
      }
      text += c;
    }
    t.kind = Tok::kString;
    t.text = std::move(text);
    tokens_.push_back(std::move(t));
  }

  // Takes everything up to the next '#' on the same line. A missing '#' fails with 1032; text
  // ParseDate rejects fails with 1002.
  void LexDate(Token& t) {
    size_t end = pos_ + 1;
    while (end < src_.size() && src_[end] != '#' && src_[end] != '\r' && src_[end] != '\n')
      ++end;
    if (end >= src_.size() || src_[end] != '#') Fail(1032, t.line, t.column);
    double d;
    if (!ParseDate(src_.substr(pos_ + 1, end - pos_ - 1), &d)) Fail(1002, t.line, t.column);
    pos_ = end + 1;
    t.kind = Tok::kDate;
    t.value = Value::Date(d);
    tokens_.push_back(std::move(t));
  }

  std::string_view src_;
  size_t pos_ = 0;
  size_t line_start_ = 0;
  int line_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

// Each call uses a fresh Lexer, so no state carries over between sources.
std::vector<Token> Tokenize(std::string_view source) { return Lexer(source).Run(); }

}  // namespace vnt::script
