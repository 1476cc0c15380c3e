#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "events/script/value.h"

namespace vnt::script {

// A TextStream: reading pulls text from a source (a file read whole, a process's output),
// writing pushes it to a sink (a file, a process's input). Lines end with CR LF or LF when
// read; WriteLine ends them with CR LF.
class TextStream : public Object {
 public:
  using Pull = std::function<std::string()>;           // next piece; "" at end
  using Push = std::function<bool(const std::string&)>;  // false: write failed

  static TextStream* ForReading(std::string text, Pull more = {});
  static TextStream* ForWriting(Push sink, std::function<void()> close = {});

  ~TextStream() override;
  std::string TypeName() const override { return "TextStream"; }
  int FindMember(std::string_view lower) const override;
  const void* Family() const override;
  Value Invoke(Runtime& rt, int member, int kind, std::span<Value> args) override;

 private:
  TextStream() = default;
  bool Fill(size_t need);  // pulls until `need` characters are buffered; false at end
  bool AtEnd();
  std::string Take(size_t n);
  void Close();

  bool reading_ = true;
  bool closed_ = false;
  std::string buffer_;
  size_t pos_ = 0;
  Pull pull_;
  Push push_;
  std::function<void()> on_close_;
  int32_t line_ = 1;
  int32_t column_ = 1;
};

// A write sink on a FILE* that the stream owns.
TextStream::Push FileSink(FILE* f);

}  // namespace vnt::script
