// The default process runner of WScript.Shell: Run through the platform's process starter,
// Exec with pipes on the child's standard streams.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "events/script/host_services.h"
#include "platform/process.h"

// Passed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace vnt::script {
namespace {

// Owns a child's pid and the parent's ends of its three pipes. A descriptor of -1 means that end
// is already closed, and every method checks for it.
class PosixProcess : public RunningProcess {
 public:
  PosixProcess(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  ~PosixProcess() override {
    CloseInput();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    if (!finished_) {
      // Still running when the script lets go of it: reap it in the background.
      pid_t pid = pid_;
      // waitpid with WNOHANG returns 0 while the child runs. A detached thread then blocks until
      // the child exits, so it does not stay a zombie. If the child has already exited, this call
      // reaps it.
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      }
    }
  }
  bool Finished() override {
    if (finished_) return true;
    int status = 0;
    // A status can be reaped only once, so finished_ and exit_code_ cache it for later calls.
    if (waitpid(pid_, &status, WNOHANG) == pid_) Record(status);
    return finished_;
  }
  // Gives 0 while the child is still running.
  int ExitCode() override { return Finished() ? exit_code_ : 0; }
  int ProcessId() override { return static_cast<int>(pid_); }
  void Terminate() override {
    if (!Finished()) kill(pid_, SIGTERM);
  }
  std::string ReadOutput(bool standard_error) override {
    int& fd = standard_error ? err_ : out_;
    if (fd < 0) return "";
    char buf[4096];
    while (true) {
      // Returns whatever one read yields, up to 4096 bytes, and blocks until the child writes. End
      // of file or an error closes the descriptor, so later calls return "" at once.
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) return std::string(buf, static_cast<size_t>(n));
      if (n < 0 && errno == EINTR) continue;
      close(fd);
      fd = -1;
      return "";
    }
  }
  void WriteInput(const std::string& text) override {
    size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
      ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A failed or zero-length write ends the loop with the rest of the text unwritten.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  void CloseInput() override {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

 private:
  void Record(int status) {
    finished_ = true;
    // A child killed by a signal reports 128 plus the signal number: SIGTERM, 15, gives 143.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_;
  int in_, out_, err_;
  bool finished_ = false;
  int exit_code_ = 0;
};

class PosixRunner : public ProcessRunner {
 public:
  // When not waiting, a zero time limit makes RunProcess return at once. A child still running
  // then reads as 0, and one that never started reads as -1.
  int Run(const std::string& command_line, int window_style, bool wait) override {
    std::optional<std::chrono::milliseconds> limit;
    if (!wait) limit = std::chrono::milliseconds(0);
    int code = RunProcess(command_line, window_style != 0, limit);
    if (code == kProcessNotStarted) return -1;
    if (code == kProcessStillRunning) return 0;
    return code;
  }

  std::unique_ptr<RunningProcess> Exec(const std::string& command_line) override {
    std::optional<std::vector<std::string>> words = SplitCommandLine(command_line);
    if (!words || words->empty()) return nullptr;
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child. The only exceptions are the three copies
    // dup2 places on descriptors 0 to 2, because dup2 does not carry the flag over.
    if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]), close(in[1]);
      return nullptr;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (auto& w : *words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH. The pointers in argv point into words, which outlives
    // the call.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends. This lets the child see end of file on stdin after
    // CloseInput, and lets ReadOutput see end of file once the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
      close(in[1]), close(out[0]), close(err[0]);
      return nullptr;
    }
    return std::make_unique<PosixProcess>(pid, in[1], out[0], err[0]);
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner() { return std::make_unique<PosixRunner>(); }

}  // namespace vnt::script
