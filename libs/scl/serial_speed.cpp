#include "libs/scl/serial_speed.h"

// The kernel's termios2 carries the speed as a number (BOTHER), which the C library's
// termios cannot express; the two headers cannot be combined in one unit.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vnt::scl {

bool SetTerminalSpeed(int fd, int baud) {
  if (baud <= 0) return false;
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &tio) != 0) return false;
  // A driver may round the rate; one it cannot come near is refused.
  struct termios2 check {};
  if (ioctl(fd, TCGETS2, &check) != 0) return false;
  const long diff = static_cast<long>(check.c_ospeed) - baud;
  return diff * 50 <= baud && -diff * 50 <= baud;  // within 2 %
}

int TerminalSpeed(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return static_cast<int>(tio.c_ospeed);
}

}  // namespace vnt::scl
