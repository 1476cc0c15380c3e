#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "core/core_context.h"
#include "core/ui_port.h"
#include "scanner/scanner_search.h"

namespace vnt {

// The console's search window: each new progress text is a status line, boxes go to
// standard error through the UI port, and the port found is handed on for the connect.
// The question whether to restore the scanner's factory parameters is answered No: an
// unattended search must not change the scanner's settings (--defaults does that).
class HeadlessSearchView final : public SearchView {
 public:
  // `found` runs on the worker with the port found ("COM3").
  HeadlessSearchView(CoreContext& context, std::function<void(const std::string&)> found)
      : context_(context), found_(std::move(found)) {}

  void ShowPort(std::string_view) override {}
  void ShowProgress(std::string_view text) override;
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  void Found(std::string_view port) override;
  void Close() override {}

 private:
  CoreContext& context_;
  std::function<void(const std::string&)> found_;
  std::mutex mutex_;
  std::string last_progress_;
};

}  // namespace vnt
