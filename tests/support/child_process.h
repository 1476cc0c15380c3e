#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vnt::test {

// Where one of a child's standard streams goes.
struct ChildStream {
  enum class Kind { kInherit, kPipe, kNull, kFile };
  Kind kind = Kind::kInherit;
  std::string path;  // kFile: read as input, or created (truncated) as output

  static ChildStream Inherit() { return {}; }
  static ChildStream Pipe() { return {Kind::kPipe, {}}; }
  static ChildStream Null() { return {Kind::kNull, {}}; }
  static ChildStream File(std::string path) { return {Kind::kFile, std::move(path)}; }
};

struct ChildOptions {
  // "NAME=value" entries on top of our environment; one naming a variable we have
  // replaces it.
  std::vector<std::string> env;
  // Variables of ours the child does not get; "PREFIX*" leaves out every name that
  // starts with PREFIX.
  std::vector<std::string> unset_env;
  ChildStream in;
  ChildStream out;
  ChildStream err;
};

// How a child ended.
struct ExitStatus {
  int code = -1;   // its exit code, or -1 when a signal ended it
  int signal = 0;  // the signal that ended it, or 0
  // The shell's form: the exit code, or 128 + the signal number.
  int ShellCode() const { return signal != 0 ? 128 + signal : code; }
};

// A child process for tests and benchmarks, killed and reaped when the object goes away.
// Descriptors of ours without close-on-exec are inherited as usual.
//
//   ChildProcess child;
//   ASSERT_TRUE(child.Start({"sh", "-c", "read x; echo $x"},
//                           {.in = ChildStream::Pipe(), .out = ChildStream::Pipe()}))
//       << child.error();
//   write(child.stdin_fd(), "hi\n", 3);
//   auto status = child.Wait(std::chrono::seconds(5));
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts args[0] (searched along PATH unless it holds a '/') with `args` as its argument
  // vector. False with error() set when it cannot be started; a process already started
  // by this object is stopped first.
  bool Start(std::vector<std::string> args, ChildOptions options = {});

  // Started and not yet reaped.
  bool running() const { return pid_ > 0 && !status_; }
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }
  // How it ended, once a wait has seen it end.
  const std::optional<ExitStatus>& status() const { return status_; }

  // Our end of a stream set to ChildStream::Pipe(), or -1. The object closes them.
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  void CloseStdin();
  // Hands our end of the standard output pipe to the caller, who closes it.
  int TakeStdout();

  // Sends a signal to a running child; false when there is none.
  bool Signal(int signal);
  // Waits up to `timeout` (nothing: as long as it takes) for the child to end. How it
  // ended, or nothing while it runs on or when nothing was started.
  std::optional<ExitStatus> Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Sends `signal`, then SIGKILL when the child has not ended within `grace`; waits for
  // the end. How it ended, or nothing when nothing was started.
  std::optional<ExitStatus> Stop(int signal = SIGTERM,
                                 std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  void ClosePipes();
  bool Reap(bool block);

  pid_t pid_ = -1;
  int pidfd_ = -1;  // becomes readable when the child ends (-1: poll with waitpid)
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::optional<ExitStatus> status_;
  std::string error_;
};

}  // namespace vnt::test
