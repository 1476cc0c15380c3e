/*
 * Records what the core shows, under one mutex, so core threads and the test can use the port at
 * once. Each getter returns a copy taken under the lock. Message boxes are answered from a queue
 * of scripted answers.
 */
#include "tests/support/recording_ui_port.h"

namespace vnt::test {

void RecordingUiPort::StatusLog(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
  all_lines_.emplace_back(line);
}

void RecordingUiPort::ClearStatusList() {
  std::lock_guard lock(mutex_);
  // Only the since-clear list is emptied; all_lines_ keeps every line and clears_ counts the
  // clears.
  lines_.clear();
  ++clears_;
}

void RecordingUiPort::SetScanButtons(ScanButtons buttons) {
  std::lock_guard lock(mutex_);
  buttons_.push_back(buttons);
}

void RecordingUiPort::SetLabel(UiLabel label, std::string_view text) {
  std::lock_guard lock(mutex_);
  // kPort maps to slot 0, kMode to 1 and any other label to 2; Label uses the same mapping.
  int index = label == UiLabel::kPort ? 0 : label == UiLabel::kMode ? 1 : 2;
  labels_[index] = std::string(text);
}

int RecordingUiPort::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({std::string(text), std::string(caption), style});
  // Scripted answers are used first in, first out; once they run out, each box answers kIdOk.
  if (answers_.empty()) return kIdOk;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingUiPort::ScriptAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<std::string> RecordingUiPort::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> RecordingUiPort::AllLines() const {
  std::lock_guard lock(mutex_);
  return all_lines_;
}

std::vector<RecordingUiPort::Box> RecordingUiPort::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<ScanButtons> RecordingUiPort::ButtonStates() const {
  std::lock_guard lock(mutex_);
  return buttons_;
}

std::string RecordingUiPort::Label(UiLabel label) const {
  std::lock_guard lock(mutex_);
  int index = label == UiLabel::kPort ? 0 : label == UiLabel::kMode ? 1 : 2;
  return labels_[index];
}

int RecordingUiPort::Clears() const {
  std::lock_guard lock(mutex_);
  return clears_;
}

}  // namespace vnt::test
