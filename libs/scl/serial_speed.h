#pragma once

namespace vnt::scl {

// Line speeds in bits per second on a terminal device, for rates that have no termios
// constant (14400, 56000, 128000, 256000) as well as for those that do. Kept apart from
// <termios.h> because the kernel's own terminal structure is needed for free rates.

// Sets input and output speed of the open terminal to the rate. False when the driver
// refuses it.
bool SetTerminalSpeed(int fd, int baud);

// The terminal's output speed, or 0 when it cannot be read.
int TerminalSpeed(int fd);

}  // namespace vnt::scl
