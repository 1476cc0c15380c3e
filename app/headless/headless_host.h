#pragma once

#include "app/headless/headless_options.h"
#include "app/headless/headless_ui_port.h"
#include "host/host_core.h"

namespace vnt {

// `vantrel --headless`: the start-up sequence without windows, one-shot scanner commands,
// or a long run that ends on SIGINT or SIGTERM with the orderly shutdown.
class HeadlessHost {
 public:
  explicit HeadlessHost(HeadlessOptions options);
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Runs to the end; returns the exit status (HeadlessExit).
  int Run();

 private:
  int StartUp();
  int RunService();
  int RunOneShot();
  // Waits for SIGINT, SIGTERM or SIGHUP; with `console` the lines on standard input act as
  // the main dialog's buttons ("quit" ends the wait too).
  void WaitForEnd(bool console);
  void ConsoleCommand(const std::string& line);
  int AwaitCommand(int32_t command);
  int SetTimeFromClock();
  // --get-param and --set-param: prints "N=VALUE" read from the scanner.
  int ParamCommand();
  // --search: the worker's search; prints the port found.
  int RunSearch();
  int ShutDown(int status);
  void ShowDialogStart();

  // Whether the main dialog's button for a console word is enabled now.
  bool ButtonEnabled(const std::string& word) const;

  HeadlessOptions options_;
  HeadlessUiPort* port_ = nullptr;
  HostCore core_;
  CoreContext& context_;
  WorkerState& state_;
};

// The program's entry: parses the command line and runs the host.
int HeadlessMain(int argc, char** argv);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every thread started
// after) so that the host can take them one by one; ignores SIGPIPE.
void BlockTerminationSignals();

}  // namespace vnt
