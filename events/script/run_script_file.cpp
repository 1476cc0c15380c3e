/*
 * Runs a VBScript file from the console and prints what it returns. RunScriptFile reads the whole
 * file, gives it to a ScriptControl with UI allowed, then calls the named procedure (Main when
 * none is named). It prints the result, or the error it leaves behind. ConsoleUi answers dialog
 * boxes by echoing each prompt to the output stream and replying through DefaultButtonAnswer.
 */
#include "events/script/run_script_file.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "events/script/interpreter.h"
#include "events/script/script_control.h"

namespace vnt::script {

int DefaultButtonAnswer(int buttons) {
  static const int kButtons[6][3] = {
      {1, 1, 1},  // vbOKOnly
      {1, 2, 2},  // vbOKCancel
      {3, 4, 5},  // vbAbortRetryIgnore
      {6, 7, 2},  // vbYesNoCancel
      {6, 7, 7},  // vbYesNo
      {4, 2, 2},  // vbRetryCancel
  };
  // The low four bits pick the style row, and styles above 5 fall back to OK only. Bits 8-9 pick
  // the default button, and a value of 3 falls back to the first button. Example: 3 | 256
  // (YesNoCancel, second button default) gives row 3, column 1, so the answer is 7.
  int style = buttons & 0xF;
  if (style > 5) style = 0;
  int which = (buttons >> 8) & 0x3;
  if (which > 2) which = 0;
  return kButtons[style][which];
}

// Every box writes its text as one line and flushes it at once; the title, and Popup's seconds,
// are ignored.
int ConsoleUi::MessageBox(const std::string& text, int buttons, const std::string&) {
  out_ << text << '\n';
  out_.flush();
  return DefaultButtonAnswer(buttons);
}

std::optional<std::string> ConsoleUi::InputBox(const std::string& prompt, const std::string&,
                                               const std::string& default_text) {
  out_ << prompt << '\n';
  out_.flush();
  // The default text is returned as if the user accepted it, so the box never reports a cancel
  // (nullopt).
  return default_text;
}

int ConsoleUi::Popup(const std::string& text, int, const std::string&, int type) {
  out_ << text << '\n';
  out_.flush();
  return DefaultButtonAnswer(type);
}

namespace {

void PrintError(const ScriptError& e, std::ostream& err) {
  err << "Error " << e.number << ": " << e.FullDescription() << " (line " << e.line
      << ", column " << e.column << ")\n";
}

}  // namespace

int RunScriptFile(const std::string& path, const std::string& function, ScriptHost host,
                  std::ostream& out, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ScriptError e;
    e.number = kErrFileNotFound;
    e.description = std::string(ErrorText(kErrFileNotFound));
    e.detail = path;
    PrintError(e, err);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ScriptControl control(std::move(host));
  control.SetLanguage("VBScript");
  control.SetAllowUI(true);
  if (!control.AddCode(text.str())) {
    PrintError(control.Error(), err);
    return 1;
  }
  std::optional<Value> result = control.Run(function.empty() ? "Main" : function);
  if (!result) {
    PrintError(control.Error(), err);
    return 1;
  }
  // Empty, from a Sub or from a Function that set nothing, prints no line at all.
  if (result->IsEmpty()) return 0;
  std::string shown;
  try {
    Value v = *result;
    // An object result is shown through its default value. If getting that value throws, the raw
    // result is shown instead, which for an object is its type name.
    if (v.IsObject() && v.obj()) v = control.runtime().DefaultValue(v);
    shown = DisplayText(v);
  } catch (ScriptException&) {
    shown = DisplayText(*result);
  }
  out << shown << '\n';
  return 0;
}

}  // namespace vnt::script
