#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "events/script/host_services.h"

namespace vnt::script {

// The answer a box gets when nobody is there to choose: its default button (the first, or
// the one vbDefaultButton2/3/4 names) among those its button style shows.
int DefaultButtonAnswer(int buttons);

// A ScriptUi that writes every box's text as a line to `out` and answers with the default
// button (InputBox: its default text; Popup: its default button).
class ConsoleUi : public ScriptUi {
 public:
  explicit ConsoleUi(std::ostream& out) : out_(out) {}
  int MessageBox(const std::string& text, int buttons, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& default_text) override;
  int Popup(const std::string& text, int seconds, const std::string& title, int type) override;

 private:
  std::ostream& out_;
};

// Loads a script file with AddCode and runs one of its procedures without arguments, as the
// run-script command does: the result is written to `out` as CStr shows it, followed by a
// line end (nothing for Empty); a syntax or run-time error is written to `err` as
// "Error N: description (line L, column C)". Returns 0 on success, 1 on error.
int RunScriptFile(const std::string& path, const std::string& function, ScriptHost host,
                  std::ostream& out, std::ostream& err);

}  // namespace vnt::script
