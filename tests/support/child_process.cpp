/*
 * Runs a child program for tests with posix_spawnp and follows it until it is reaped. Start resets
 * any earlier child and turns each ChildStream into spawn file actions. It builds the environment
 * from ours, minus unset_env and the names options.env replaces, then opens a pidfd for the new
 * process. Wait reaps with waitpid and sleeps between non-blocking tries, on the pidfd or in short
 * steps. Stop and the destructor build on this and escalate to SIGKILL.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>

extern char** environ;

namespace vnt::test {
namespace {

using Clock = std::chrono::steady_clock;

// The part before the first '='; an entry without one is all name.
std::string_view NameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// A trailing '*' makes the rest a prefix, so "FOO_*" leaves out FOO_BAR and a lone "*" leaves out
// every variable.
bool LeftOut(std::string_view name, const ChildOptions& options) {
  for (std::string_view unset : options.unset_env) {
    if (!unset.empty() && unset.back() == '*') {
      if (name.starts_with(unset.substr(0, unset.size() - 1))) return true;
    } else if (name == unset) {
      return true;
    }
  }
  // A variable given in options.env replaces ours rather than appearing twice, where
  // getenv would find the first, inherited one.
  return std::any_of(options.env.begin(), options.env.end(),
                     [&](const std::string& entry) { return NameOf(entry) == name; });
}

// Inherited entries come first, and the option entries follow in their given order.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!LeftOut(NameOf(*e), options)) env.emplace_back(*e);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

// The pointers aim into `strings`, which must stay alive and unresized until the spawn. The final
// null ends the array, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (running()) {
    // Killed first, so the blocking reap below does not wait on a child that runs on.
    kill(pid_, SIGKILL);
    Reap(true);
  }
  ClosePipes();
  if (pidfd_ >= 0) close(pidfd_);
}

bool ChildProcess::Start(std::vector<std::string> args, ChildOptions options) {
  if (running()) Stop(SIGKILL);
  ClosePipes();
  if (pidfd_ >= 0) close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
  status_.reset();
  error_.clear();
  if (args.empty()) {
    error_ = "no program to start";
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int ours[3] = {-1, -1, -1};
  int theirs[3] = {-1, -1, -1};
  const ChildStream* streams[3] = {&options.in, &options.out, &options.err};
  // The loop ends at the first failed pipe, and Start then fails below.
  for (int fd = 0; fd < 3 && error_.empty(); ++fd) {
    const int output_flags = O_WRONLY | O_CREAT | O_TRUNC;
    switch (streams[fd]->kind) {
      case ChildStream::Kind::kInherit:
        break;
      case ChildStream::Kind::kNull:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
        break;
      case ChildStream::Kind::kFile:
        posix_spawn_file_actions_addopen(&actions, fd, streams[fd]->path.c_str(),
                                         fd == 0 ? O_RDONLY : output_flags, 0644);
        break;
      case ChildStream::Kind::kPipe: {
        int p[2];
        // O_CLOEXEC keeps both ends out of the exec. Only the dup2 copy on 0, 1 or 2 survives,
        // because dup2 clears that flag on the new descriptor.
        if (pipe2(p, O_CLOEXEC) != 0) {
          error_ = std::string("pipe failed: ") + strerror(errno);
          break;
        }
        // Ours is the write end for stdin and the read end for stdout and stderr.
        ours[fd] = fd == 0 ? p[1] : p[0];
        theirs[fd] = fd == 0 ? p[0] : p[1];
        posix_spawn_file_actions_adddup2(&actions, theirs[fd], fd);
        break;
      }
    }
  }

  int rc = 0;
  if (error_.empty()) {
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc).
    rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (rc == 0) {
      pid_ = pid;
    } else {
      error_ = "cannot start " + args[0] + ": " + strerror(rc);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed in both outcomes. Were a write end kept open here, reads on our
  // end would not see end of file after the child exits.
  for (int fd : theirs) {
    if (fd >= 0) close(fd);
  }
  // pid_ is still -1 unless the spawn succeeded.
  if (pid_ <= 0) {
    for (int fd : ours) {
      if (fd >= 0) close(fd);
    }
    return false;
  }
  stdin_fd_ = ours[0];
  stdout_fd_ = ours[1];
  stderr_fd_ = ours[2];
  // Our own unreaped child, so the number cannot have been reused. Without pidfd support
  // the waits fall back to polling.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

void ChildProcess::CloseStdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

// From here on the object no longer closes this descriptor.
int ChildProcess::TakeStdout() {
  const int fd = stdout_fd_;
  stdout_fd_ = -1;
  return fd;
}

void ChildProcess::ClosePipes() {
  for (int* fd : {&stdin_fd_, &stdout_fd_, &stderr_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool ChildProcess::Signal(int signal) {
  return running() && kill(pid_, signal) == 0;
}

// Retries waitpid after a signal interrupt. With block false, a zero return means the child is
// still running and nothing changes. Any other return stores a status, which keeps code -1 and
// signal 0 unless waitpid reported this child's end, and marks the child reaped.
bool ChildProcess::Reap(bool block) {
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  ExitStatus status;
  if (r == pid_ && WIFEXITED(raw)) {
    status.code = WEXITSTATUS(raw);
  } else if (r == pid_ && WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  // Otherwise someone else reaped it (ECHILD) and how it ended is unknown.
  status_ = status;
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  return true;
}

std::optional<ExitStatus> ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (pid_ <= 0) return std::nullopt;
  // A stored status is returned without waiting again.
  if (status_) return status_;
  if (!timeout) {
    Reap(true);
    return status_;
  }
  const auto deadline = Clock::now() + *timeout;
  for (;;) {
    if (Reap(false)) return status_;
    // Rounding up keeps a sub-millisecond remainder from reading as 0 and ending the wait early:
    // 0.4 ms left gives 1.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      // Capped at 60000 ms so the count fits poll's int. Whether poll woke for the pidfd or timed
      // out, the loop tries the reap again.
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(
          std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(2)));
    }
  }
}

std::optional<ExitStatus> ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (running()) {
    kill(pid_, signal);
    // Gives nothing when the child still runs after `grace`, which brings SIGKILL and an unbounded
    // wait.
    if (!Wait(grace)) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  return status_;
}

}  // namespace vnt::test
