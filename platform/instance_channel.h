#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vnt {

// The single-instance channel of the tray program: a Unix-domain stream socket, private to
// the user (no access for group and others), in $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp).
// The running copy listens on it; a second copy connects, asks it to open its main dialog
// and ends. Plain sockets keep the program free of a network library it would load at
// every start for this alone.
//
// Requests are lines; "1003" asks for the main dialog and is answered "ok".
class InstanceChannel {
 public:
  InstanceChannel() = default;
  ~InstanceChannel();
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;

  // The socket's path for `name`.
  static std::string SocketPath(std::string_view name);

  // Asks a running copy to open its main dialog. True when one accepted the connection (its
  // answer is waited for up to `answer_timeout`, so that it has the request before this
  // copy ends); false when none listens, also for a socket file a killed copy left behind.
  static bool AskRunningCopy(std::string_view name, std::chrono::milliseconds answer_timeout);

  // Listens as `name`, replacing a socket file left behind (call it after AskRunningCopy
  // found no running copy). False with the reason in `error` on failure.
  bool Listen(std::string_view name, std::string* error);
  // The listening descriptor to watch for readability, or -1.
  int fd() const { return fd_; }
  // Takes the waiting connections: reads each one's request (waiting at most `read_timeout`
  // for it), answers it and closes it. Returns how many asked for the main dialog.
  int TakeRequests(std::chrono::milliseconds read_timeout);
  // Stops listening and removes the socket file.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  unsigned long device_ = 0;
  unsigned long inode_ = 0;
};

}  // namespace vnt
