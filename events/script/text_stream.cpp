/*
 * Implements the script-visible text stream object. A reading stream keeps a buffer and a read
 * position, and tops the buffer up on demand from a pull callback. A writing stream hands each
 * piece of text to a push callback. Invoke dispatches members found through the member table,
 * rejects members of the wrong direction and any stream use after Close, and keeps line and column
 * counters for every character read or written. FileSink builds a push callback over a FILE that
 * is closed when the last copy of the callback is dropped.
 */
#include "events/script/text_stream.h"

#include "events/script/interpreter.h"
#include "events/script/script_error.h"

namespace vnt::script {
namespace {

enum Member {
  kReadLine = 1, kRead, kReadAll, kWrite, kWriteLine, kWriteBlankLines, kSkip, kSkipLine,
  kAtEndOfStream, kAtEndOfLine, kLine, kColumn, kClose
};
const MemberTable kMembers = {
    {"readline", kReadLine},     {"read", kRead},          {"readall", kReadAll},
    {"write", kWrite},           {"writeline", kWriteLine}, {"writeblanklines", kWriteBlankLines},
    {"skip", kSkip},             {"skipline", kSkipLine},  {"atendofstream", kAtEndOfStream},
    {"atendofline", kAtEndOfLine}, {"line", kLine},        {"column", kColumn},
    {"close", kClose}};
// Only the address of this byte is used: Family returns it, so every TextStream shares one member
// numbering.
const char kFamily = 0;

}  // namespace

// The initial text is buffered at once, and more is pulled only when a read needs characters past
// its end. With no pull callback the stream ends where text ends.
TextStream* TextStream::ForReading(std::string text, Pull more) {
  auto* s = new TextStream;
  s->buffer_ = std::move(text);
  s->pull_ = std::move(more);
  return s;
}

TextStream* TextStream::ForWriting(Push sink, std::function<void()> close) {
  auto* s = new TextStream;
  s->reading_ = false;
  s->push_ = std::move(sink);
  s->on_close_ = std::move(close);
  return s;
}

// The FILE is held by a shared_ptr captured in the callback, so copies of the callback share it
// and it is closed when the last copy is destroyed. Each write is flushed, and an empty write
// succeeds without touching the file.
TextStream::Push FileSink(FILE* f) {
  auto shared = std::shared_ptr<FILE>(f, [](FILE* p) {
    if (p) fclose(p);
  });
  return [shared](const std::string& text) {
    if (text.empty()) return true;
    return fwrite(text.data(), 1, text.size(), shared.get()) == text.size() &&
           fflush(shared.get()) == 0;
  };
}

TextStream::~TextStream() { Close(); }

// Runs its body at most once. Dropping push_ lets a FileSink close its file, and on_close_ runs
// only after both callbacks are gone.
void TextStream::Close() {
  if (closed_) return;
  closed_ = true;
  push_ = nullptr;
  pull_ = nullptr;
  if (on_close_) on_close_();
  on_close_ = nullptr;
}

int TextStream::FindMember(std::string_view lower) const { return kMembers.Find(lower); }
const void* TextStream::Family() const { return &kFamily; }

// An empty piece from the pull callback marks the end for good: pull_ is cleared, so later calls
// return false without pulling again. Once more than 64 KiB have been consumed, the consumed
// prefix is erased before appending, so the buffer does not keep growing.
bool TextStream::Fill(size_t need) {
  while (buffer_.size() - pos_ < need) {
    if (!pull_) return false;
    std::string more = pull_();
    if (more.empty()) {
      pull_ = nullptr;
      return false;
    }
    if (pos_ > 65536) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    buffer_ += more;
  }
  return true;
}

bool TextStream::AtEnd() { return !Fill(1); }

// Returns fewer than n characters when fewer are buffered. Each newline taken starts a new line at
// column 1, and each other character moves the column on by one.
std::string TextStream::Take(size_t n) {
  std::string out = buffer_.substr(pos_, n);
  pos_ += out.size();
  for (char c : out) {
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  return out;
}

// Close, Line and Column work in any state. Every other member fails after Close, or when it
// belongs to the other direction.
Value TextStream::Invoke(Runtime&, int member, int, std::span<Value> args) {
  if (member == kClose) {
    Close();
    return Value();
  }
  if (member == kLine) return Value::Long(line_);
  if (member == kColumn) return Value::Long(column_);
  if (closed_) ThrowError(kErrBadFileMode);
  bool read_member = member == kReadLine || member == kRead || member == kReadAll ||
                     member == kSkip || member == kSkipLine || member == kAtEndOfStream ||
                     member == kAtEndOfLine;
  if (read_member != reading_) ThrowError(kErrBadFileMode);
  auto arg_text = [&](size_t i) { return args.size() > i ? ToConcatText(args[i].Deref()) : std::string(); };
  switch (member) {
    case kAtEndOfStream: return Value::Boolean(AtEnd());
    case kAtEndOfLine: {
      if (AtEnd()) return Value::Boolean(true);
      char c = buffer_[pos_];
      return Value::Boolean(c == '\n' || c == '\r');
    }
    case kReadLine:
    case kSkipLine: {
      if (AtEnd()) ThrowError(kErrInputPastEnd);
      std::string line;
      while (true) {
        size_t nl = buffer_.find('\n', pos_);
        if (nl != std::string::npos) {
          line = Take(nl - pos_ + 1);
          line.pop_back();
          break;
        }
        // Without a newline, this asks for one character more than is buffered. When the source
        // ends, the rest of the buffer is the last line.
        if (!Fill(buffer_.size() - pos_ + 1)) {
          line = Take(buffer_.size() - pos_);
          break;
        }
      }
      // A CR before the LF is dropped, so CR LF and LF endings read the same.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (member == kSkipLine) return Value();
      return Value::String(std::move(line));
    }
    case kRead:
    case kSkip: {
      if (args.size() != 1) ThrowError(kErrWrongArgCount);
      int32_t n = ToLong(args[0].Deref());
      if (n < 0) ThrowError(kErrInvalidCall);
      // Skip past the end is not an error; Read past the end is. Read(5) with 3 characters left
      // returns those 3, because Take simply stops at the buffer's end.
      if (AtEnd() && member == kRead) ThrowError(kErrInputPastEnd);
      Fill(static_cast<size_t>(n));
      std::string out = Take(static_cast<size_t>(n));
      if (member == kSkip) return Value();
      return Value::String(std::move(out));
    }
    case kReadAll: {
      if (AtEnd()) ThrowError(kErrInputPastEnd);
      // Each round pulls 64 KiB more until the source ends, then everything buffered is taken.
      while (Fill(buffer_.size() - pos_ + 65536)) {
      }
      return Value::String(Take(buffer_.size() - pos_));
    }
    case kWrite:
    case kWriteLine:
    case kWriteBlankLines: {
      std::string text;
      if (member == kWrite) {
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        text = arg_text(0);
      } else if (member == kWriteLine) {
        if (args.size() > 1) ThrowError(kErrWrongArgCount);
        text = arg_text(0) + "\r\n";
      } else {
        if (args.size() != 1) ThrowError(kErrWrongArgCount);
        int32_t n = ToLong(args[0].Deref());
        if (n < 0) ThrowError(kErrInvalidCall);
        for (int32_t i = 0; i < n; ++i) text += "\r\n";
      }
      if (!push_ || !push_(text)) ThrowError(57);  // device I/O error
      // Counters move only after the sink has accepted the text. WriteBlankLines(2) sends CR LF CR
      // LF and advances line_ by 2.
      for (char c : text) {
        if (c == '\n') {
          ++line_;
          column_ = 1;
        } else {
          ++column_;
        }
      }
      return Value();
    }
    default: ThrowError(kErrNoSuchMember);
  }
}

}  // namespace vnt::script
