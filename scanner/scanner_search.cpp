#include "scanner/scanner_search.h"

#include <algorithm>
#include <thread>

#include "core/core_context.h"
#include "core/settings_keys.h"
#include "core/ui_port.h"
#include "diag/check_point.h"
#include "resources/message_catalogue.h"
#include "scanner/download.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

using std::chrono::milliseconds;

// A catalogue text with its "%d" replaced by the COM number.
std::string WithPort(int id, std::string_view fallback, int number) {
  std::string text = Msg(id, fallback);
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

}  // namespace

std::string ComPortText(int number) {
  return "COM" + std::to_string(number);
}

ScannerSearch::ScannerSearch(CoreContext& context, SclCaller scl, std::function<void()> connect)
    : context_(context), scl_(scl), connect_(std::move(connect)) {}

void ScannerSearch::Prepare() {
  cancel_.store(0);
  started_.store(0);
  found_port_.store(0);
  outcome_.store(static_cast<int32_t>(SearchOutcome::kPending));
}

bool ScannerSearch::Offer() {
  if (Started()) return true;
  // The pulse reaches the worker only while it waits. A worker that is just leaving the
  // polling loop looks at the command once more and starts the search itself.
  return context_.worker.Signal(kCmdSearch) || Started();
}

bool ScannerSearch::Stopping() const {
  const WorkerState& state = context_.worker;
  return state.exit_request.load() != 0 || state.long_operation_abort.load() != 0;
}

void ScannerSearch::Finish(SearchOutcome outcome) {
  outcome_.store(static_cast<int32_t>(outcome));
}

void ScannerSearch::PortPause() {
  const auto end = std::chrono::steady_clock::now() + port_pause;
  while (std::chrono::steady_clock::now() < end && !Cancelled() && !Stopping()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        milliseconds(10), end - std::chrono::steady_clock::now()));
  }
}

bool ScannerSearch::Probe(SearchView& view, int index, std::string& held) {
  const int number = index + 1;
  const int32_t r = scl_(&CommLibrary::sclInit, index, kSearchBaud);
  view.ShowPort(ComPortText(number));
  PortPause();
  if (r != 0) {
    view.ShowProgress(Msg(4476, "Searching for scanner. Please wait ..."));
    if (r == SCL_ACCESS_DENIED) {
      // Another program has the port open; the library never takes it from it.
      context_.Ui().StatusLog(ComPortText(number) + " is in use by another program; skipped.");
      if (!held.empty()) held += ", ";
      held += ComPortText(number);
    }
    return false;
  }
  if (Cancelled() || Stopping()) return false;
  view.ShowProgress(WithPort(4474, "Searching for scanner on COM%d. Please Wait ...", number));
  scl_(&CommLibrary::sclWakeUp);
  if (scl_(&CommLibrary::sclReadData) < 0) return false;
  std::string id;
  return ReadScannerId(scl_, context_.Ui(), id) == 1;
}

void ScannerSearch::Run() {
  VNT_CHECK_POINT();
  found_port_.store(0);
  outcome_.store(static_cast<int32_t>(SearchOutcome::kPending));
  started_.store(1);
  SearchView* shown = view_.load();
  if (!shown) {
    context_.Ui().StatusLog("Scanner search is not available in this build.");
    Finish(SearchOutcome::kNoView);
    return;
  }
  if (Cancelled()) {
    // The search window was cancelled before the worker got to the command.
    Finish(SearchOutcome::kCancelled);
    return;
  }
  SearchView& view = *shown;
  const unsigned box = kMbSystemModal;
  if (view.MessageBox(Msg(4472, "Before using search tool make sure that:"),
                      Msg(4473, "Scanner search tool"),
                      kMbOkCancel | kMbIconInformation | box) == kIdCancel) {
    // The search is skipped; the main dialog connects with the port it shows.
    view.Close();
    scl_(&CommLibrary::sclRestore);
    if (connect_) connect_();
    Finish(SearchOutcome::kDeclined);
    return;
  }

  std::string held;  // ports another program holds, for the final report
  for (int index = 0; index < kPortsTried; ++index) {
    VNT_CHECK_POINT();
    if (Cancelled() || Stopping()) {
      Finish(SearchOutcome::kCancelled);
      return;
    }
    if (!Probe(view, index, held)) {
      scl_(&CommLibrary::sclRestore);
      continue;
    }
    // A Cancel given while the scanner was being asked still counts: the search window
    // has gone, and the main dialog stays disconnected.
    if (Cancelled() || Stopping()) {
      scl_(&CommLibrary::sclRestore);
      Finish(SearchOutcome::kCancelled);
      return;
    }
    const int number = index + 1;
    const std::string port = ComPortText(number);
    const std::string found = WithPort(4475, "Scanner found on COM%d.", number);
    view.ShowProgress(found);
    if (view.MessageBox(found + "\r\nSet Default Scanner Properties?", Msg(4444, "VANTREL"),
                        kMbYesNo | kMbIconQuestion | box) == kIdYes) {
      // Whether the scanner took the defaults does not change what was found.
      scl_(&CommLibrary::sclWakeUp);
      scl_(&CommLibrary::sclSetDefaults);
    }
    context_.settings.WriteString(keys::kCom.name, port);
    found_port_.store(number);
    view.Found(port);
    view.Close();
    scl_(&CommLibrary::sclRestore);
    if (connect_) connect_();
    Finish(SearchOutcome::kFound);
    return;
  }

  std::string text = Msg(4477, "Scanner Not Found.");
  if (!held.empty()) text += "\r\nIn use by another program, not searched: " + held + ".";
  view.MessageBox(text, Msg(4444, "VANTREL"), kMbOk | kMbIconInformation | box);
  view.Close();
  Finish(SearchOutcome::kNotFound);
}

}  // namespace vnt
