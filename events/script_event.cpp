/*
 * Runs a function from a script file through a scripting control created by automation, and routes
 * the control's messages and failures to the core UI. Run serializes callers with a mutex, checks
 * the file, and creates the control. It then sets the language, loads the file text and calls the
 * function, and finally resets and releases the control. Each failed step goes through Report,
 * which sets the error flag and shows a formatted error box. UiPortScriptUi adapts the script UI
 * calls to the UI port.
 */
#include "events/script_event.h"

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/core_context.h"
#include "events/script/automation.h"
#include "events/script/value.h"

namespace vnt {
namespace {

constexpr const char* kControlProgId = "MSScriptControl.ScriptControl";
constexpr const char* kReportCaption = "Script Error";

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives text for the automation error codes this runner names; any other code gives an empty
// string.
std::string SystemText(int32_t code) {
  switch (code) {
    case script::kComUnknownName:
      return "Unknown name.";
    case script::kComException:
      return "Exception occurred.";
    case script::kComBadParamCount:
      return "Invalid number of parameters.";
    case script::kComTypeMismatch:
      return "Type mismatch.";
    case script::kComInvalidClass:
      return "Invalid class string";
    default:
      return "";
  }
}

class UiPortScriptUi final : public script::ScriptUi {
 public:
  explicit UiPortScriptUi(CoreContext& context) : context_(context) {}
  int MessageBox(const std::string& text, int buttons, const std::string& title) override {
    return context_.Ui().MessageBox(text, title.empty() ? "VBScript" : title,
                                    static_cast<unsigned>(buttons) | kMbSystemModal);
  }
  // Nothing is shown for the user to answer: the prompt goes to the status log, and the default
  // text is returned as though it had been accepted.
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& default_text) override {
    context_.Ui().StatusLog((title.empty() ? std::string("VBScript") : title) + ": " + prompt);
    return default_text;
  }
  // The timeout is ignored, and the type flags become the message box buttons.
  int Popup(const std::string& text, int /*seconds*/, const std::string& title, int type) override {
    return MessageBox(text, type, title);
  }

 private:
  CoreContext& context_;
};

}  // namespace

std::unique_ptr<script::ScriptUi> MakeUiPortScriptUi(CoreContext& context) {
  return std::make_unique<UiPortScriptUi>(context);
}

ScriptEventRunner::ScriptEventRunner(CoreContext& context, script::ScriptHost host,
                                     std::function<void()> on_control_missing)
    : context_(context), host_(std::move(host)), on_control_missing_(std::move(on_control_missing)) {}

ScriptEventRunner::~ScriptEventRunner() = default;

// Every call sets the error flag, and the details are appended after the formatted report.
void ScriptEventRunner::Report(int32_t code, const std::string& message, const std::string& member,
                               const std::string& details) {
  error_flag_ = true;
  context_.Ui().MessageBox(
      script::FormatComErrorReport(code, message, SystemText(code), member) + details,
      kReportCaption, kMbOk | kMbIconError | kMbSystemModal);
}

// Returns 0 only when the path is not a regular file. A failed control creation or a failed call
// still returns 1, with the error flag set by Report.
int ScriptEventRunner::Run(const std::string& path, const std::string& function) {
  std::lock_guard lock(mutex_);
  UiPort& ui = context_.Ui();
  if (!IsRegularFile(path)) {
    ui.MessageBox("VBScript file not found!\r\n" + path, "Error", kMbOk | kMbSystemModal);
    return 0;
  }
  // A new control starts with a clear flag (see ErrorFlag()).
  error_flag_ = false;
  script::DispatchError error;
  std::optional<script::Value> control =
      script::CreateAutomationObject(kControlProgId, host_, &error);
  if (!control) {
    Report(error.code, "CoCreateInstance failed!", std::string(kControlProgId), "");
    ui.MessageBox(std::string("Not Found or not registered: ") + kControlProgId,
                  "support@vantrel.example", kMbOk | kMbSystemModal);
    if (on_control_missing_) on_control_missing_();
    return 1;
  }
  // Wraps one named call with a single argument. A failure is reported with its exception details,
  // and the lambda returns false.
  auto invoke = [&](const char* member, int kind, script::Value argument) {
    const std::array<script::Value, 1> args{std::move(argument)};
    script::DispatchError failure;
    if (!script::InvokeByName(*control, member, kind, args, &failure)) {
      Report(failure.code, "Invoke failed!", member, script::FormatExceptionDetails(failure));
      return false;
    }
    return true;
  };
  invoke("Language", script::kInvokeLet, script::Value::String("VBScript"));
  // The text is cached by path: running the same path again reuses the text read the first time,
  // and only a different path rereads the file.
  if (path != loaded_path_) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    loaded_text_ = text.str();
    loaded_path_ = path;
  }
  invoke("AllowUI", script::kInvokeLet, script::Value::Boolean(true));
  // Run is called only when AddCode accepted the text, so code that failed to load is never run.
  if (invoke("AddCode", script::kInvokeMethod, script::Value::String(loaded_text_))) {
    invoke("Run", script::kInvokeMethod, script::Value::String(function));
  }
  script::DispatchError ignored;
  // Reset failures are not reported; their details go into a discarded error.
  script::InvokeByName(*control, "Reset", script::kInvokeMethod, {}, &ignored);
  // The control is released here, before the pause that follows.
  control.reset();
  // The object is let go as the binding always does: a short pause after the release.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 1;
}

}  // namespace vnt
