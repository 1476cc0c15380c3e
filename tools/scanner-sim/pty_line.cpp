/*
 * Creates a pseudo-terminal pair, opens both ends, and sets the slave raw at 9600 baud. It then
 * points a symlink at the slave. Hangup closes both ends and repeats Create on the same link, so
 * the host sees a fresh device behind an unchanged path. HostBaud reads the rate the host set on
 * the slave, and the destructor closes the descriptors and removes the link.
 */
#include "tools/scanner-sim/pty_line.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "libs/scl/serial_speed.h"

namespace vnt::sim {
namespace {

int BaudOf(speed_t speed) {
  switch (speed) {
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B9600:
      return 9600;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    case B230400:
      return 230400;
    default:
      // A rate without a case here reads as 9600.
      return 9600;
  }
}

}  // namespace

PtyLine::~PtyLine() {
  Close();
  if (!link_path_.empty()) unlink(link_path_.c_str());
}

void PtyLine::Close() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  // Both descriptors are reset to -1, so calling Close again closes nothing twice.
  slave_ = master_ = -1;
}

bool PtyLine::Create(const std::string& link_path, std::string& error) {
  Close();
  link_path_ = link_path;
  // O_NONBLOCK keeps reads on the master from blocking, and O_CLOEXEC keeps the descriptors out of
  // child processes.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
    Close();
    return false;
  }
  char name[256];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    error = "ptsname failed";
    Close();
    return false;
  }
  slave_path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    error = std::string("cannot open ") + name + ": " + strerror(errno);
    Close();
    return false;
  }
  termios tio{};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  // The raw mode and speed are set before the link exists, so a host that opens the link finds the
  // line already configured.
  tcsetattr(slave_, TCSANOW, &tio);
  // Replace the link in one step, so the host never finds it missing or stale.
  std::string temp = link_path + ".new";
  // Any leftover link with the temporary name is removed first, because symlink fails if that name
  // already exists.
  unlink(temp.c_str());
  if (symlink(name, temp.c_str()) != 0 || rename(temp.c_str(), link_path.c_str()) != 0) {
    error = "cannot link " + link_path + ": " + strerror(errno);
    Close();
    return false;
  }
  return true;
}

bool PtyLine::Hangup(std::string& error) {
  Close();
  // Both ends are closed, and Create then opens a new pair and repoints the same link at it.
  return Create(link_path_, error);
}

int PtyLine::HostBaud() const {
  if (slave_ < 0) return 9600;
  // The rate by number, so that rates without a termios constant pace right too.
  if (int baud = scl::TerminalSpeed(slave_); baud > 0) return baud;
  termios tio{};
  if (tcgetattr(slave_, &tio) != 0) return 9600;
  // Used only when TerminalSpeed gives no positive rate; a failing tcgetattr also gives 9600.
  return BaudOf(cfgetospeed(&tio));
}

void PtyLine::FlushHostInput() {
  // Discards bytes the host wrote that the emulator has not yet read.
  if (slave_ >= 0) tcflush(slave_, TCIFLUSH);
}

}  // namespace vnt::sim
