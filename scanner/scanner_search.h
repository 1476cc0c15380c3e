#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scanner/scl_caller.h"

namespace vnt {

class CoreContext;

// What shows a scanner search: the search dialog of the tray program, or the console.
// Every call comes from the scanner worker and returns once the user-interface side has
// handled it; each must be harmless after the window that shows the search has gone.
class SearchView {
 public:
  virtual ~SearchView() = default;
  // The port being tried ("COM3"), shown in the port box.
  virtual void ShowPort(std::string_view port) = 0;
  // The progress text under the port box.
  virtual void ShowProgress(std::string_view text) = 0;
  // A modal box owned by the search window; returns the answer (kIdOk, kIdYes, ...).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  // The scanner answers on `port` ("COM3"); the port is stored. The main dialog's port
  // list shows it, so that the connect that follows opens it.
  virtual void Found(std::string_view port) = 0;
  // The search is over: the search window goes.
  virtual void Close() = 0;
};

// How a search ended.
enum class SearchOutcome : int32_t {
  kPending,    // not run yet, or still running
  kFound,      // a scanner answered; its port was stored and a connect asked for
  kNotFound,   // every port tried, none answered
  kCancelled,  // cancelled during the search (or the program is ending): nothing more done
  kDeclined,   // the instructions were answered with Cancel: the connect ran on the old port
  kNoView,     // nothing to show the search on
};

// The scanner search (worker command 53): tries COM1 to COM17 at 9600 baud, one after the
// other, until a port opens and the scanner on it sends its stored data and its identity.
// The port found is stored as COM and the main dialog is asked to connect.
//
// Threads: the user-interface side calls Prepare, Offer, Cancel and reads the results; the
// worker calls Run. The view is set once, before the worker starts.
class ScannerSearch {
 public:
  // Ports tried, 0 to 16 (COM1 to COM17), although the port lists show only COM1 to COM16.
  static constexpr int kPortsTried = 17;
  static constexpr int kSearchBaud = 9600;

  // `connect`: the main dialog's Connect, run on the user-interface thread; returns when
  // done.
  ScannerSearch(CoreContext& context, SclCaller scl, std::function<void()> connect);

  void SetView(SearchView* view) { view_.store(view); }

  // The pause after each port is opened (the scanner's line settles). Tests shorten it.
  std::chrono::milliseconds port_pause{1000};

  // User-interface side, when the search window opens: clears the cancel flag and the last
  // results.
  void Prepare();
  // Hands command 53 to the worker; true once the worker has it (it was waiting for a
  // command, or has started the search on its own after leaving auto mode). A worker still
  // busy misses the pulse, so the caller offers again until this is true.
  bool Offer();
  bool Started() const { return started_.load() != 0; }
  // Whether the worker is inside the search now (started and not yet ended).
  bool Running() const { return Started() && outcome() == SearchOutcome::kPending; }
  // The search window's Cancel: no port is tried after the one in hand.
  void Cancel() { cancel_.store(1); }
  bool Cancelled() const { return cancel_.load() != 0; }

  // Worker: runs the search to its end.
  void Run();

  SearchOutcome outcome() const { return static_cast<SearchOutcome>(outcome_.load()); }
  // The COM number found (1 to 17), or 0.
  int found_port() const { return found_port_.load(); }

 private:
  // Tries port `index` (0-based). Returns whether the scanner answered on it; the port is
  // left open then.
  bool Probe(SearchView& view, int index, std::string& held);
  // The pause after a port was opened; cut short by Cancel or the end of the program.
  void PortPause();
  bool Stopping() const;
  void Finish(SearchOutcome outcome);

  CoreContext& context_;
  SclCaller scl_;
  std::function<void()> connect_;
  std::atomic<SearchView*> view_{nullptr};
  std::atomic<int32_t> cancel_{0};
  std::atomic<int32_t> started_{0};
  std::atomic<int32_t> outcome_{static_cast<int32_t>(SearchOutcome::kPending)};
  std::atomic<int32_t> found_port_{0};
};

// "COM<n>".
std::string ComPortText(int number);

}  // namespace vnt
