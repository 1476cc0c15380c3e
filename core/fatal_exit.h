#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace vnt {

// Why the program must end: the exit status, and the line for standard error ("Can't open
// file <path>"; empty when the message boxes have already said it all, as after a failed
// library load).
struct FatalError {
  int status = 1;
  std::string message;
};

// The one way any part of the program asks to end it. The front end installs the handler:
// the headless host writes the message and ends the process; the desktop program shows it
// on the user-interface thread and then shuts down in order. Nothing else ends the process,
// so no thread calls exit() under a running event loop.
//
// Request() may be called on any thread. When the handler returns (a front end that shuts
// down in order later, or a start-up that reports the failure itself), the caller goes on
// as after a failure: what it was doing did not happen.
class FatalExit {
 public:
  using Handler = std::function<void(const FatalError&)>;

  // Installs a handler (an empty one restores the default, which writes the message to
  // standard error and ends the process with the status).
  void Install(Handler handler);
  void Request(const FatalError& error);
  // Whether a fatal exit has been requested in this run.
  bool Requested() const;

  // The default handler, usable by front ends that end the process as it does.
  [[noreturn]] static void EndProcess(const FatalError& error);

 private:
  mutable std::mutex mutex_;
  Handler handler_;
  bool requested_ = false;
};

// "Can't open file <path>" with status 1, the exit of a text file the program must read or
// write and cannot open; "Can't write file <path>" when a write to it failed.
FatalError CantOpenFile(const std::string& path);
FatalError CantWriteFile(const std::string& path);

}  // namespace vnt
