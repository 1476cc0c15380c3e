#pragma once

#include <string>

namespace vnt::sim {

// The scanner's end of the serial line: a pseudo-terminal whose slave is reachable
// through a symbolic link. The emulator keeps a descriptor of the slave itself, so the
// line stays up while the host closes and reopens the port, and sets it raw before the
// link appears, so nothing the host sends is echoed or translated.
class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  bool Create(const std::string& link_path, std::string& error);
  // Drops the line as a pulled cable would (the host reads a hang-up), then makes a fresh
  // pseudo-terminal behind the same link, so that the host's next open finds a device.
  bool Hangup(std::string& error);
  void Close();

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  // Baud rate the host has set on the line (9600 if unknown).
  int HostBaud() const;
  // Drops what the host has not read yet.
  void FlushHostInput();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string link_path_;
  std::string slave_path_;
};

}  // namespace vnt::sim
