#include "app/headless/headless_search_view.h"

namespace vnt {

void HeadlessSearchView::ShowProgress(std::string_view text) {
  {
    // The neutral text comes once per port that does not open; a line is written only
    // when the text changes.
    std::lock_guard lock(mutex_);
    if (text == last_progress_) return;
    last_progress_ = std::string(text);
  }
  context_.Ui().StatusLog(text);
}

int HeadlessSearchView::MessageBox(std::string_view text, std::string_view caption,
                                   unsigned style) {
  if ((style & 0xFu) == kMbYesNo) {
    context_.Ui().MessageBox(
        std::string(text) + "\r\nNo: the scanner's parameters are left as they are.", caption,
        (style & ~0xFu) | kMbOk);
    return kIdNo;
  }
  return context_.Ui().MessageBox(text, caption, style);
}

void HeadlessSearchView::Found(std::string_view port) {
  if (found_) found_(std::string(port));
}

}  // namespace vnt
