/*
 * Implements the single-instance channel with plain POSIX sockets. Listen binds a non-blocking
 * listening socket and records the socket file's device and inode. The owner then watches fd() and
 * calls TakeRequests, which accepts connections until none are left, reads one line from each peer
 * and answers dialog requests. AskRunningCopy is the client side: connect, send one request line,
 * then wait briefly for any reply. Close also runs from the destructor and at the start of Listen,
 * and it unlinks the file only while it is still the one Listen created.
 */
#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vnt {
namespace {

constexpr char kOpenDialogRequest[] = "1003";

// A path as long as sun_path or longer is refused, because the copy includes the terminating NUL.
// The zeroed struct makes the full sizeof a valid address length for connect and bind.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until `fd` is readable or `timeout` passes.
bool AwaitReadable(int fd, std::chrono::milliseconds timeout) {
  // poll is restarted after EINTR. A timeout (0) or an error gives false.
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE. Any error or zero-byte send
// ends the write silently, because the reply is best-effort.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

InstanceChannel::~InstanceChannel() {
  Close();
}

// Only an absolute value is taken. For example, with XDG_RUNTIME_DIR unset, TMPDIR=/var/tmp and
// name "vnt.sock", the result is "/var/tmp/vnt.sock".
std::string InstanceChannel::SocketPath(std::string_view name) {
  std::string folder;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') {
      folder = value;
      break;
    }
  }
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder + std::string(name);
}

bool InstanceChannel::AskRunningCopy(std::string_view name,
                                     std::chrono::milliseconds answer_timeout) {
  sockaddr_un address;
  if (!FillAddress(SocketPath(name), address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A local stream connect completes at once or fails (no listener: refused).
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  WriteAll(fd, std::string(kOpenDialogRequest) + "\n");
  // The reply's content is never checked. Reading it only holds this copy until the running one
  // has handled the request or the timeout passes.
  if (AwaitReadable(fd, answer_timeout)) {
    char answer[16];
    [[maybe_unused]] const ssize_t n = recv(fd, answer, sizeof answer, 0);
  }
  close(fd);
  return true;
}

bool InstanceChannel::Listen(std::string_view name, std::string* error) {
  // Closing first means a second Listen call leaks neither the old descriptor nor its socket file.
  Close();
  const std::string path = SocketPath(name);
  sockaddr_un address;
  if (!FillAddress(path, address)) {
    if (error) *error = "socket path too long: " + path;
    return false;
  }
  // Non-blocking, so accept4 in TakeRequests returns EAGAIN once the queue is drained instead of
  // blocking.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  // Only a socket is replaced: a file of another kind at that path is left alone.
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
  // The socket is created private to the user from the start.
  const mode_t old_mask = umask(0077);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || listen(fd, 8) != 0) {
    if (error) *error = std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  // The device and inode let Close tell its own file from one that a later copy bound at the same
  // path.
  if (lstat(path.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  return true;
}

int InstanceChannel::TakeRequests(std::chrono::milliseconds read_timeout) {
  int dialogs = 0;
  if (fd_ < 0) return 0;
  for (;;) {
    // The accepted peer socket is blocking, so reads below use MSG_DONTWAIT after AwaitReadable.
    const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: none left
    }
    std::string request;
    char buffer[64];
    // Reading stops at a newline, at 256 bytes, at end of stream, or when one wait exceeds
    // read_timeout. A silent peer therefore costs at most one timeout.
    while (request.find('\n') == std::string::npos && request.size() < 256 &&
           AwaitReadable(peer, read_timeout)) {
      const ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find('\n'));
    // "1003\r\n" is accepted as well. Any other line gets no answer; the connection is simply
    // closed.
    if (line == kOpenDialogRequest || line == std::string(kOpenDialogRequest) + "\r") {
      WriteAll(peer, "ok\n");
      ++dialogs;
    }
    close(peer);
  }
  return dialogs;
}

void InstanceChannel::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  // Removed only while it is still the socket this copy made (a later copy may have taken
  // the name over).
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    unlink(path_.c_str());
  }
  path_.clear();
}

}  // namespace vnt
