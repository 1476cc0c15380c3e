#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/script/run_script_file.h"
#include "events/script/script_control.h"

namespace vnt::script::test {

// Records message boxes and answers them from a list (then with the default button).
class RecordingUi : public ScriptUi {
 public:
  int MessageBox(const std::string& text, int buttons, const std::string& title) override {
    boxes.push_back(title + ": " + text);
    if (!answers.empty()) {
      int a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
    return DefaultButtonAnswer(buttons);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                      const std::string& default_text) override {
    boxes.push_back("input: " + prompt);
    if (!input.empty()) return input;
    return default_text;
  }
  int Popup(const std::string& text, int seconds, const std::string&, int) override {
    boxes.push_back("popup " + std::to_string(seconds) + ": " + text);
    return -1;
  }
  std::vector<std::string> boxes;
  std::vector<int> answers;
  std::string input;
};

// Prelude of every table script: P v appends v (as CStr shows it, Null, [TypeName] for
// objects, (a,b) for arrays) and a blank to what the case printed.
inline constexpr const char* kPrelude = R"vbs(
Dim Out__
Sub P(v)
  If IsObject(v) Then
    Out__ = Out__ & "[" & TypeName(v) & "]"
  ElseIf IsNull(v) Then
    Out__ = Out__ & "Null"
  ElseIf IsArray(v) Then
    Out__ = Out__ & "(" & Join(v, ",") & ")"
  Else
    Out__ = Out__ & CStr(v)
  End If
  Out__ = Out__ & " "
End Sub
)vbs";

// Runs `body` after the prelude; returns what it printed (trailing blank removed), or
// "Error N: description (line L, column C)" with the body's line numbers.
inline std::string Printed(const std::string& body, ScriptControl* given = nullptr) {
  ScriptControl local;
  ScriptControl& control = given ? *given : local;
  if (!control.AddCode(kPrelude)) return "prelude failed";
  bool ok = control.AddCode(body);
  ScriptError error = control.Error();
  std::string out;
  if (auto v = control.Eval("Out__")) out = DisplayText(*v);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  if (!ok) {
    const ScriptError& e = error;
    std::string text = "Error " + std::to_string(e.number) + ": " + e.FullDescription() +
                       " (line " + std::to_string(e.line) + ", column " +
                       std::to_string(e.column) + ")";
    return out.empty() ? text : out + " | " + text;
  }
  return out;
}

struct Case {
  const char* name;
  const char* body;
  const char* expected;
};

// Test names of a table of cases with a `name`.
template <typename T>
std::string CaseName(const testing::TestParamInfo<T>& param) {
  return param.param.name;
}

}  // namespace vnt::script::test
