#include "libs/scl/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "libs/scl/serial_speed.h"

namespace vnt::scl {
namespace {

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return 0;
  }
}

// Rates of the usual serial-port lists without a termios constant; set by number.
bool IsFreeRate(int baud) {
  return baud == 14400 || baud == 56000 || baud == 128000 || baud == 256000;
}

int MillisecondsUntil(SteadyTime deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that a poll does not return a hair before the deadline and spin.
  return static_cast<int>(std::min<long long>(left.count() + 1, 60000));
}

}  // namespace

bool SerialPort::IsSupportedBaud(int baud) {
  return SpeedFor(baud) != 0 || IsFreeRate(baud);
}

int SerialPort::Open(const std::string& path, int baud) {
  Close();
  if (!IsSupportedBaud(baud)) return -2;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ENOTDIR:
        return 2;
      case EBUSY:
      case EACCES:
      case EPERM:
        return 5;
      default:
        return -3;
    }
  }
  if (!isatty(fd)) {
    ::close(fd);
    return -3;
  }
  // The lock keeps out other processes even where TIOCEXCL does not (it binds no one
  // running as root); TIOCEXCL keeps out programs that do not take the lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return 5;
  }
  ioctl(fd, TIOCEXCL);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return -3;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 1 so that a non-blocking read of an idle line fails with EAGAIN; with VMIN 0
  // it would return 0, which reads like end-of-file.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedFor(baud);
  cfsetispeed(&tio, speed ? speed : B9600);
  cfsetospeed(&tio, speed ? speed : B9600);
  if (tcsetattr(fd, TCSANOW, &tio) != 0 || (!speed && !SetTerminalSpeed(fd, baud))) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return -3;
  }
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  baud_ = baud;
  hung_up_ = false;
  SetDtr(true);
  return 0;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  // Exclusive mode stays on the terminal after close while another descriptor keeps it
  // alive, so give it back explicitly.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the lock
  fd_ = -1;
  hung_up_ = false;
}

bool SerialPort::Write(const uint8_t* data, size_t size, SteadyTime deadline) {
  if (fd_ < 0 || hung_up_) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      hung_up_ = true;
      return false;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    int ms = MillisecondsUntil(deadline);
    if (ms == 0) return false;
    int r = poll(&pfd, 1, ms);
    if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      hung_up_ = true;
      return false;
    }
  }
  return true;
}

long SerialPort::Read(uint8_t* buffer, size_t cap, SteadyTime deadline) {
  if (fd_ < 0 || hung_up_) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, cap);
    if (n > 0) return static_cast<long>(n);
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // A terminal whose other side went away reads end-of-file or EIO.
      hung_up_ = true;
      return -1;
    }
    if (errno == EINTR) continue;
    int ms = MillisecondsUntil(deadline);
    if (ms == 0) return 0;
    pollfd pfd{fd_, POLLIN, 0};
    int r = poll(&pfd, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return 0;
    if (r > 0 && !(pfd.revents & POLLIN) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      hung_up_ = true;
      return -1;
    }
  }
}

void SerialPort::FlushInput() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void SerialPort::SetDtr(bool on) {
  if (fd_ < 0) return;
  int bits = TIOCM_DTR;
  // A pseudo-terminal has no modem lines and rejects this with ENOTTY or EINVAL; that is
  // not an error for us.
  (void)ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

}  // namespace vnt::scl
