#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vnt::scl {

using SteadyTime = std::chrono::steady_clock::time_point;

// A serial device opened raw through termios, for exclusive use by this process.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // True for the baud rates the port accepts: the standard steps from 600 to 230400 and
  // 14400, 56000, 128000 and 256000.
  static bool IsSupportedBaud(int baud);

  // Opens the device without making it the controlling terminal, takes an advisory lock
  // and the terminal's exclusive mode, and sets raw 8N1 at the baud rate. Returns 0, 2
  // when the device does not exist, 5 when another process holds it (or it may not be
  // opened), -2 for an unsupported baud rate, -3 when it is not a serial device.
  int Open(const std::string& path, int baud);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool HungUp() const { return hung_up_; }
  int Baud() const { return baud_; }

  // Writes all bytes before the deadline; false on a hang-up, an error or the deadline.
  bool Write(const uint8_t* data, size_t size, SteadyTime deadline);
  // Waits until the deadline for at least one byte and returns what is there (up to cap):
  // > 0 bytes read, 0 the deadline passed, -1 hang-up or error (HungUp() is then true).
  long Read(uint8_t* buffer, size_t cap, SteadyTime deadline);
  // Drops bytes received but not yet read.
  void FlushInput();
  // Sets or clears DTR. A device without modem lines (a pseudo-terminal) ignores it.
  void SetDtr(bool on);

 private:
  int fd_ = -1;
  int baud_ = 0;
  bool hung_up_ = false;
};

}  // namespace vnt::scl
