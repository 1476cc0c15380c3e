// The exported entry points of the scanner communication library. One source builds four
// libraries; SCL_BUILD_FILE, SCL_BUILD_VERSION and SCL_DEBUG_BUILD tell them apart.
#pragma GCC visibility push(default)
#include "libs/scl/scl.h"
#pragma GCC visibility pop

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "libs/scl/code_types.h"
#include "libs/scl/port_map.h"
#include "libs/scl/scl_link.h"
#include "libs/scl/scl_protocol.h"
#include "libs/scl/time_stamp.h"

#ifndef SCL_BUILD_FILE
// Defaults for a build that sets none of these. They appear only in the sclGetDllVersion text and,
// for SCL_DEBUG_BUILD, decide whether tracing can be turned on.
#define SCL_BUILD_FILE "libscl135.so"
#endif
#ifndef SCL_BUILD_VERSION
#define SCL_BUILD_VERSION "1.3.5"
#endif
#ifndef SCL_DEBUG_BUILD
#define SCL_DEBUG_BUILD 0
#endif

namespace {

using namespace vnt::scl;

// All library state lives in one instance behind one mutex. Every entry point that touches the
// link or the read image takes the lock first, so calls from several threads run one at a time.
struct LibraryState {
  std::mutex mutex;
  Link link;
  // Packets and raw bytes from the last successful sclReadData. have_image says whether they are
  // valid, since a failed read resets the image to empty.
  BulkImage image;
  bool have_image = false;
  // The scanner keeps the last read open until a clear: sclClearData then forgets only
  // what that read carried. A renewed contact, a new port or a clear closes it.
  bool read_open = false;
};

// A function-local static, so the state is built on first use and its construction is thread-safe.
LibraryState& State() {
  static LibraryState state;
  return state;
}

// Copies at most length-1 bytes and always terminates the string. A buffer that is too small gets
// a cut string yet still returns OK; for example, length 4 with "Code 128" yields "Cod".
int CopyText(const std::string& text, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return SCL_BAD_PARAM;
  size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return SCL_STATUS_OK;
}

// One exchange whose reply must carry exactly `size` bytes (or at least one when size
// is 0): the reply's payload in `reply`.
int Ask(uint8_t command, std::vector<uint8_t> payload, std::vector<uint8_t>& reply, size_t size) {
  int status = State().link.Transact(command, payload, reply);
  if (status != 0) return status;
  // Size 0 demands only a non-empty reply; any other size must match exactly. A short or long
  // reply is therefore a framing error rather than a read past the end.
  if (size ? reply.size() != size : reply.empty()) return SCL_RECEIVED_CHARACTER_ERROR;
  return SCL_STATUS_OK;
}

// For commands whose reply carries nothing the caller needs; only the transaction status is
// returned.
int Simple(uint8_t command) {
  std::vector<uint8_t> reply;
  return State().link.Transact(command, {}, reply);
}

int QueryParam(int number) {
  std::vector<uint8_t> reply;
  int status = Ask(kGetParam, {static_cast<uint8_t>(number)}, reply, 2);
  if (status != 0) return status;
  // The device echoes the parameter number first, so a mismatch means the reply answers another
  // question. The value byte is returned as a non-negative int of 0-255, so it never collides with
  // the negative status codes.
  if (reply[0] != number) return SCL_RECEIVED_CHARACTER_ERROR;
  return reply[1];
}

int StoredCount() {
  std::vector<uint8_t> reply;
  int status = Ask(kDataStatus, {}, reply, 4);
  if (status != 0) return status;
  uint32_t count = Get32(reply.data());
  // Clamped to 0x7FFFFFFF so that a huge count cannot turn negative and be read as an error
  // status.
  return static_cast<int>(std::min<uint32_t>(count, 0x7FFFFFFF));
}

}  // namespace

using Lock = std::lock_guard<std::mutex>;

// Every call first drops the old connection and any read image, even when the arguments prove bad.
// A failed init therefore leaves the library closed.
int32_t sclInit(int32_t port, int32_t baudRate) {
  auto& s = State();
  Lock lock(s.mutex);
  s.link.Close();
  s.have_image = false;
  s.read_open = false;
  s.image = BulkImage{};
  if (port < 0 || port > 254 || !SerialPort::IsSupportedBaud(baudRate)) return SCL_BAD_PARAM;
  std::string path = ResolvePortPath(port);
  // An unmappable port is reported like a missing device. For example, port 30 (COM31) with no
  // override or config line maps to nothing.
  if (path.empty()) return SCL_FILE_NOT_FOUND;
  return s.link.Open(path, baudRate);
}

// Closes the port but keeps the image, so packets already read can still be fetched afterwards.
int32_t sclRestore(void) {
  auto& s = State();
  Lock lock(s.mutex);
  s.link.Close();
  s.read_open = false;
  return SCL_STATUS_OK;
}

int32_t sclWakeUp(void) {
  Lock lock(State().mutex);
  return Simple(kWake);
}

int32_t sclDataAvailable(void) {
  Lock lock(State().mutex);
  return StoredCount();
}

// Both flags are cleared before the read, so a failure leaves neither set. On success the result
// is the packet count.
int32_t sclReadData(void) {
  auto& s = State();
  Lock lock(s.mutex);
  s.have_image = false;
  s.read_open = false;
  int status = s.link.ReadAll(s.image);
  if (status != 0) {
    s.image = BulkImage{};
    return status;
  }
  s.have_image = true;
  s.read_open = true;
  return static_cast<int32_t>(s.image.packets.size());
}

int32_t sclClearData(void) {
  auto& s = State();
  Lock lock(s.mutex);
  // With no read open, every barcode stored on the device is cleared.
  if (!s.read_open) return Simple(kClearData);
  // Right after a read: forget exactly the barcodes it carried. A barcode scanned since
  // the read's snapshot stays for the next read.
  const uint32_t count = static_cast<uint32_t>(s.image.packets.size());
  std::vector<uint8_t> reply;
  int status = s.link.Transact(kForgetRead,
                               {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                                static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)},
                               reply);
  // On failure read_open stays set, so a repeated call tries the same counted forget again.
  if (status == 0) s.read_open = false;
  return status;
}

int32_t sclPowerDown(void) {
  Lock lock(State().mutex);
  return Simple(kSleep);
}

int32_t sclGetTime(unsigned char* clock6) {
  Lock lock(State().mutex);
  if (!clock6) return SCL_BAD_PARAM;
  std::vector<uint8_t> reply;
  int status = Ask(kGetTime, {}, reply, SCL_CLOCK_SIZE);
  if (status != 0) return status;
  std::memcpy(clock6, reply.data(), SCL_CLOCK_SIZE);
  return SCL_STATUS_OK;
}

// Exactly six bytes are taken from clock6 and sent as they are; no field is checked here.
int32_t sclSetTime(unsigned char* clock6) {
  Lock lock(State().mutex);
  if (!clock6) return SCL_BAD_PARAM;
  std::vector<uint8_t> reply;
  return State().link.Transact(kSetTime, std::vector<uint8_t>(clock6, clock6 + SCL_CLOCK_SIZE),
                               reply);
}

int32_t sclSetDefaults(void) {
  Lock lock(State().mutex);
  return Simple(kSetDefaults);
}

int32_t sclGetPacket(unsigned char* buffer, int32_t index, int32_t maxLength) {
  auto& s = State();
  Lock lock(s.mutex);
  // Packets are served from the image in memory only, with no device traffic.
  if (!s.have_image || index < 0 || static_cast<size_t>(index) >= s.image.packets.size() ||
      maxLength < 0) {
    return SCL_BAD_PARAM;
  }
  const auto& packet = s.image.packets[static_cast<size_t>(index)];
  // maxLength 0 is a size query: the full packet length is returned, and buffer may be null.
  if (maxLength == 0) return static_cast<int32_t>(packet.size());
  if (!buffer) return SCL_BAD_PARAM;
  // Never more than the caller says its buffer holds. A packet cut short keeps its head
  // and, in real-time-clock mode, its time stamp, so it still decodes; the caller sees the
  // cut in a result below the length it was given for maxLength 0.
  size_t n = std::min(packet.size(), static_cast<size_t>(maxLength));
  // Example: a 20-byte packet in RTC mode with maxLength 10 copies the first 6 bytes, then the
  // last 4 (the stamp), and returns 10. With maxLength below 6, the packet's head is cut plainly.
  if (n < packet.size() && s.image.rtc_mode != 0 && n >= 2 + SCL_TIME_STAMP_SIZE) {
    size_t head = n - SCL_TIME_STAMP_SIZE;
    std::memcpy(buffer, packet.data(), head);
    std::memcpy(buffer + head, packet.data() + packet.size() - SCL_TIME_STAMP_SIZE,
                SCL_TIME_STAMP_SIZE);
  } else {
    std::memcpy(buffer, packet.data(), n);
  }
  return static_cast<int32_t>(n);
}

int32_t sclGetDeviceId(unsigned char* buffer, int32_t length) {
  Lock lock(State().mutex);
  if (!buffer || length <= 0) return SCL_BAD_PARAM;
  std::vector<uint8_t> reply;
  int status = Ask(kGetId, {}, reply, SCL_DEVICE_ID_SIZE);
  if (status != 0) return status;
  // The id is 8 bytes. A smaller buffer gets the first length bytes, and the number of bytes
  // copied is returned.
  int n = std::min<int>(length, SCL_DEVICE_ID_SIZE);
  std::memcpy(buffer, reply.data(), static_cast<size_t>(n));
  return n;
}

int32_t sclGetProtocol(void) {
  Lock lock(State().mutex);
  std::vector<uint8_t> reply;
  int status = Ask(kGetProtocol, {}, reply, 1);
  // The single reply byte is returned as 0-255, so it never collides with a negative status.
  return status != 0 ? status : reply[0];
}

int32_t sclGetSystemStatus(void) {
  Lock lock(State().mutex);
  std::vector<uint8_t> reply;
  int status = Ask(kGetSystemStatus, {}, reply, 1);
  return status != 0 ? status : reply[0];
}

int32_t sclGetSwVersion(char* buffer, int32_t length) {
  Lock lock(State().mutex);
  if (!buffer || length <= 0) return SCL_BAD_PARAM;
  std::vector<uint8_t> reply;
  int status = Ask(kGetSwVersion, {}, reply, 0);
  if (status != 0) return status;
  std::string text(reply.begin(), reply.end());
  // Only the text before the first NUL is kept; without a NUL, the whole reply is used.
  text = text.substr(0, text.find('\0'));
  return CopyText(text, buffer, length);
}

int32_t sclGetASCIIMode(void) {
  Lock lock(State().mutex);
  return QueryParam(SCL_PARAM_ASCII_MODE);
}

int32_t sclGetRTCMode(void) {
  auto& s = State();
  Lock lock(s.mutex);
  // After a read the answer describes the packets in memory and needs no device.
  if (s.have_image) return s.image.rtc_mode;
  return QueryParam(SCL_PARAM_RTC_MODE);
}

int32_t sclSetRetryCount(int32_t count) {
  auto& s = State();
  Lock lock(s.mutex);
  // The count must be 0-20; Transact then makes at most count+1 attempts.
  if (count < 0 || count > 20) return SCL_BAD_PARAM;
  s.link.SetRetries(count);
  return SCL_STATUS_OK;
}

int32_t sclGetRetryCount(void) {
  auto& s = State();
  Lock lock(s.mutex);
  return s.link.Retries();
}

int32_t sclGetDllVersion(char* buffer, int32_t length) {
  // Built only from compile-time settings and the protocol constant, so it needs neither the lock
  // nor the device.
  std::string text = std::string("SCL ") + SCL_BUILD_VERSION + (SCL_DEBUG_BUILD ? " DEBUG" : "") +
                     " (" + SCL_BUILD_FILE + ", protocol " + std::to_string(kProtocolVersion) + ")";
  return CopyText(text, buffer, length);
}

// Needs neither the lock nor the device. A stamp that does not decode empties the buffer and
// returns SCL_BAD_PARAM.
int32_t sclTimeStamp2Str(unsigned char* stamp4, char* buffer, int32_t length) {
  if (!stamp4 || !buffer || length <= 0) return SCL_BAD_PARAM;
  DeviceTime time;
  if (!DecodeTimeStamp(stamp4, time)) {
    buffer[0] = '\0';
    return SCL_BAD_PARAM;
  }
  return CopyText(FormatDeviceTime(time), buffer, length);
}

int32_t sclGetCodeType(int32_t codeType, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return SCL_BAD_PARAM;
  // Values outside 0-255 empty the buffer. In-range bytes with no table entry get text such as
  // "Unknown 0x1F" along with SCL_STATUS_OK.
  if (codeType < 0 || codeType > 255) {
    buffer[0] = '\0';
    return SCL_BAD_PARAM;
  }
  const char* name = CodeTypeName(codeType);
  if (name) return CopyText(name, buffer, length);
  char unknown[32];
  std::snprintf(unknown, sizeof unknown, "Unknown 0x%02X", static_cast<unsigned>(codeType));
  return CopyText(unknown, buffer, length);
}

int32_t sclReadRawData(unsigned char* buffer, int32_t length) {
  auto& s = State();
  Lock lock(s.mutex);
  if (!buffer || length < 0) return SCL_BAD_PARAM;
  // With no image, nothing is copied and 0 is returned rather than an error. A length of 0
  // likewise copies nothing.
  if (!s.have_image) return 0;
  size_t n = std::min(s.image.raw.size(), static_cast<size_t>(length));
  std::memcpy(buffer, s.image.raw.data(), n);
  return static_cast<int32_t>(n);
}

int32_t sclSetParam(int32_t number, unsigned char* buffer, int32_t length) {
  Lock lock(State().mutex);
  if (number < 0 || number > 255 || !buffer || length < 1) return SCL_BAD_PARAM;
  std::vector<uint8_t> reply;
  // Only buffer[0] is sent. Success needs the device to echo both the number and the value, so a
  // refused or altered value shows as SCL_RECEIVED_CHARACTER_ERROR.
  int status = Ask(kSetParam, {static_cast<uint8_t>(number), buffer[0]}, reply, 2);
  if (status != 0) return status;
  return reply[0] == number && reply[1] == buffer[0] ? SCL_STATUS_OK : SCL_RECEIVED_CHARACTER_ERROR;
}

int32_t sclGetParam(int32_t number, unsigned char* buffer, int32_t length) {
  Lock lock(State().mutex);
  if (number < 0 || number > 255 || !buffer || length < 1) return SCL_BAD_PARAM;
  int value = QueryParam(number);
  // QueryParam returns either a negative status or a value of 0-255, so the sign alone tells the
  // two apart.
  if (value < 0) return value;
  buffer[0] = static_cast<unsigned char>(value);
  return SCL_STATUS_OK;
}

int32_t sclInterrogate(void) {
  auto& s = State();
  Lock lock(s.mutex);
  // A ping counts as renewed contact and closes the open read, so the next clear wipes everything
  // stored.
  s.read_open = false;
  return Simple(kPing);
}

int32_t sclGetCTS(void) {
  Lock lock(State().mutex);
  int count = StoredCount();
  // Answered from the stored-barcode count: 1 when any barcode is stored, 0 when none, otherwise
  // the negative status.
  return count < 0 ? count : (count > 0 ? 1 : 0);
}

int32_t sclSetDTR(int32_t on) {
  auto& s = State();
  Lock lock(s.mutex);
  // Only an open port can change DTR; otherwise the call reports SCL_COMMUNICATIONS_ERROR.
  if (!s.link.IsOpen()) return SCL_COMMUNICATIONS_ERROR;
  s.link.SetDtr(on != 0);
  return SCL_STATUS_OK;
}

int32_t sclSetDebugMode(int32_t on) {
  auto& s = State();
  Lock lock(s.mutex);
  // Release builds accept the call and stay silent.
  s.link.Trace().SetEnabled(SCL_DEBUG_BUILD && on != 0);
  return SCL_STATUS_OK;
}
