#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/core_context.h"
#include "core/ui_port.h"

namespace vnt::test {

// A UI port that records what the core shows and answers message boxes from a script.
class RecordingUiPort : public UiPort {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned style = 0;
  };


  void StatusLog(std::string_view line) override;
  void ClearStatusList() override;
  void SetScanButtons(ScanButtons buttons) override;
  void SetLabel(UiLabel label, std::string_view text) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;

  bool IsOwnWindow(unsigned long window) override { return window != 0 && window == own_window_; }
  // The window IsOwnWindow names as the main dialog (0: none).
  void SetOwnWindow(unsigned long window) { own_window_ = window; }

  // The next message box answers this (in order); with none scripted a box answers kIdOk.
  void ScriptAnswer(int answer);

  std::vector<std::string> Lines() const;     // status lines since the last clear
  std::vector<std::string> AllLines() const;  // every status line ever logged
  std::vector<Box> Boxes() const;
  std::vector<ScanButtons> ButtonStates() const;
  std::string Label(UiLabel label) const;
  int Clears() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> all_lines_;
  std::vector<Box> boxes_;
  std::vector<ScanButtons> buttons_;
  std::deque<int> answers_;
  std::string labels_[3];
  int clears_ = 0;
  std::atomic<unsigned long> own_window_{0};
};

// A core context with a recording port installed for its lifetime:
//   test::RecordingContext context_;
//   LogSink sink_{context_};
//   ... context_.ui.Lines() ...
// A recording port installed into a context for its own lifetime; the port that was
// installed before comes back after it.
class ScopedRecordingUi : public RecordingUiPort {
 public:
  explicit ScopedRecordingUi(CoreContext& context) : context_(context), previous_(&context.Ui()) {
    context_.SetUi(this);
  }
  ~ScopedRecordingUi() override { context_.SetUi(previous_); }

 private:
  CoreContext& context_;
  UiPort* previous_;
};

struct RecordingContext : CoreContext {
  RecordingContext() { SetUi(&ui); }
  ~RecordingContext() { SetUi(nullptr); }
  RecordingUiPort ui;
};

}  // namespace vnt::test
