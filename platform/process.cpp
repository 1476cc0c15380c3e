/*
 * Starts external commands with posix_spawnp, after SplitCommandLine turns the command line into
 * argv. RunProcess sets up file actions (null standard streams when hidden, closing every
 * descriptor from 3 up) and attributes (empty signal mask, default handlers), and spawns inside a
 * NormalPriorityForSpawn scope. It then waits with WaitForever or WaitAtMost, and DecodeStatus
 * maps the wait status to a result. A child still running when the wait ends is handed to a
 * detached thread that reaps it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vnt {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// A normal exit returns its code as is. A signal gives 128 + its number, so SIGKILL (9) gives 137.
// Any other status gives kProcessNotStarted.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kProcessNotStarted;
}

// Blocks until the child ends; returns its decoded status.
int WaitForever(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kProcessNotStarted;
  }
  return DecodeStatus(status);
}

// Waits until the child ends or the timeout passes. Uses a process descriptor where the
// kernel has them, so the wait costs no polling; otherwise checks in short steps.
std::optional<int> WaitAtMost(pid_t pid, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  int status = 0;
#ifdef SYS_pidfd_open
  // The pidfd becomes readable when the child ends. If pidfd_open fails, for example on a kernel
  // without it, the polling loop below is used instead.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fd, POLLIN, 0};
      // The remaining time is clamped at 0, so a deadline that has already passed still polls once
      // without waiting. After EINTR the remaining time is recomputed.
      int r = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (r < 0 && errno == EINTR) continue;
      break;
    }
    close(fd);
    // The poll result itself is not inspected. A non-blocking waitpid decides whether the child
    // ended, so a timeout, an error and a real end are all handled the same way.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return DecodeStatus(status);
    return std::nullopt;
  }
#endif
  // The sleep starts at 0.2 ms and doubles each round (0.4, 0.8 ms, and so on) up to 20 ms. A
  // sleep never runs past the deadline.
  auto step = std::chrono::microseconds(200);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return DecodeStatus(status);
    if (done < 0 && errno != EINTR) return kProcessNotStarted;
    auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(step, deadline - now));
    step = std::min(step * 2, std::chrono::microseconds(20000));
  }
}

// A child starts with the nice value of the thread that spawns it. The scanner worker runs
// raised while it polls; for the spawn the thread drops to the process's normal value (the
// main thread's) and afterwards goes back to where it was.
class NormalPriorityForSpawn {
 public:
  // getpriority can legitimately return -1, so errno is cleared and checked instead of the result.
  // A lower nice value means a higher priority, so current < normal means the thread runs raised;
  // a thread already at or below normal is left alone.
  NormalPriorityForSpawn() {
    errno = 0;
    const int normal = getpriority(PRIO_PROCESS, getpid());
    if (errno != 0) return;
    const int current = getpriority(PRIO_PROCESS, Tid());
    if (errno != 0 || current >= normal) return;
    if (setpriority(PRIO_PROCESS, Tid(), normal) == 0) {
      previous_ = current;
      changed_ = true;
    }
  }
  ~NormalPriorityForSpawn() {
    if (changed_) setpriority(PRIO_PROCESS, Tid(), previous_);
  }
  NormalPriorityForSpawn(const NormalPriorityForSpawn&) = delete;
  NormalPriorityForSpawn& operator=(const NormalPriorityForSpawn&) = delete;

 private:
  // On Linux, PRIO_PROCESS with a thread id changes only that thread. getpid names the main
  // thread, whose value counts as normal.
  static id_t Tid() { return static_cast<id_t>(syscall(SYS_gettid)); }
  int previous_ = 0;
  bool changed_ = false;
};

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (IsBlank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word.append(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return std::nullopt;
        char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        // A backslash before any other character stays literal, so "a\tb" keeps both the backslash
        // and the t.
        if (d == '\\' && i + 1 < line.size()) {
          char e = line[i + 1];
          if (e == '"' || e == '\\' || e == '$' || e == '`') {
            word += e;
            i += 2;
            continue;
          }
          // A backslash followed by a newline inside double quotes is dropped as a line
          // continuation.
          if (e == '\n') {
            i += 2;
            continue;
          }
        }
        word += d;
        ++i;
      }
    } else if (c == '\\') {
      // Outside quotes, a backslash followed by a newline joins the lines without adding a
      // character.
      if (i + 1 >= line.size()) return std::nullopt;
      if (line[i + 1] != '\n') word += line[i + 1];
      i += 2;
    } else {
      word += c;
      ++i;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

int RunProcess(std::string_view command_line, bool visible,
               std::optional<std::chrono::milliseconds> wait) {
  auto words = SplitCommandLine(command_line);
  if (!words || words->empty()) return kProcessNotStarted;
  std::vector<char*> argv;
  argv.reserve(words->size() + 1);
  // argv points into the buffers of words, which stay alive until after the spawn.
  for (auto& w : *words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!visible) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Our own descriptors (serial port, log files, sockets) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling whatever we block or catch.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = 0;
  {
    // The scope limits the priority change to the spawn call itself.
    NormalPriorityForSpawn normal_priority;
    rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // Any spawn error gives kProcessNotStarted. The attributes and actions are destroyed first
  // either way.
  if (rc != 0) return kProcessNotStarted;

  if (!wait) return WaitForever(pid);
  if (auto code = WaitAtMost(pid, *wait)) return *code;
  // The detached thread reaps the child so it does not remain a zombie. The pid is captured by
  // value.
  std::thread([pid] { WaitForever(pid); }).detach();
  return kProcessStillRunning;
}

}  // namespace vnt
