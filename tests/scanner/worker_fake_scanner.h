/*
 * Stands in for the communication library in worker and download tests. The constructor registers
 * the fake as Current(). Table() returns a CommLibrary whose capture-less lambdas reach the fake
 * only through Current(), so a single fake can be live while the table is used. Each entry point
 * goes through F, which appends the call's name under the mutex and wakes waiters. A test sets the
 * scripted fields before starting the worker, then syncs with the worker thread through WaitFor,
 * WaitForCall and Release.
 */
#pragma once

// A scripted scanner behind a communication-library table, for the download and worker
// tests: every entry point answers from the fields below and records its call.

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/scl_binding.h"

namespace vnt::test {

struct FakeScanner {
  // Stored packets as the library hands them out: byte 0 unused, byte 1 code type, then
  // the barcode and, with a real-time clock, four time-stamp bytes.
  std::vector<std::vector<unsigned char>> packets;
  // Returned as is by sclGetRTCMode.
  int32_t rtc_mode = 0;
  std::deque<int32_t> read_failures;  // results of the first sclReadData calls
  // sclGetDeviceId copies these eight bytes and returns 8 whenever device_id_result is not
  // negative.
  std::vector<unsigned char> device_id = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40};
  // A negative value is returned as the failure and leaves the caller's buffer untouched.
  int32_t device_id_result = 8;
  int32_t system_status = 0;
  int32_t protocol = 2;
  // sclGetParam answers params[number]; a number not listed is inserted with value 0 by
  // operator[].
  std::map<int32_t, unsigned char> params = {{15, 0}, {35, 0}, {79, 1}};
  // A number listed here returns its value instead of writing the buffer.
  std::map<int32_t, int32_t> param_failures;
  std::deque<int32_t> cts;  // answers of sclGetCTS; 0 when exhausted
  int32_t init_result = 0;
  int32_t restore_result = 0;
  std::vector<int32_t> init_args;  // port and baud rate of the last sclInit
  int32_t clear_result = 0;
  std::deque<int32_t> clear_failures;  // results of the first sclClearData calls
  std::set<int32_t> unreadable_packets;  // indexes sclGetPacket refuses (-8)
  int32_t defaults_result = 0;
  int32_t time_result = 0;
  // Six bytes that sclGetTime copies out. Read by ScannerTimeText as seconds, minutes, hours, day,
  // month, year, {9, 5, 0, 3, 2, 5} gives "12:05:09 AM 2/3/05".
  unsigned char clock[6] = {9, 5, 0, 3, 2, 5};
  // sclReadData blocks while this is set (until Release()).
  bool hold_read = false;

  // sclGetPacket and sclGetParam are recorded with a suffix, such as "sclGetPacket:0", so counting
  // the bare name misses them.
  std::vector<std::string> calls;

  // A function-local static holds the live fake; constructing a second fake replaces it.
  static FakeScanner*& Current() {
    static FakeScanner* current = nullptr;
    return current;
  }

  FakeScanner() { Current() = this; }
  ~FakeScanner() { Current() = nullptr; }

  // notify_all lets WaitFor and WaitForCall recheck their condition on each recorded call.
  void Record(const std::string& name) {
    std::lock_guard lock(mutex);
    calls.push_back(name);
    cv.notify_all();
  }
  // Returns a copy, because the worker thread keeps appending.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  int Count(const std::string& name) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (auto& c : calls) n += c == name;
    return n;
  }
  // The predicate runs with the fake's mutex held, so it must not call Calls, Count or Record. A
  // condition over other state is rechecked only when a call is recorded, Release runs, or the
  // timeout ends.
  template <typename Pred>
  bool WaitFor(Pred pred, int ms = 3000) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
  }
  // Counts exact names, so "sclGetPacket" never matches the suffixed entries.
  bool WaitForCall(const std::string& name, int count = 1, int ms = 3000) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      int n = 0;
      for (auto& c : calls) n += c == name;
      return n >= count;
    });
  }
  // Wakes an sclReadData waiting on hold_read.
  void Release() {
    std::lock_guard lock(mutex);
    hold_read = false;
    cv.notify_all();
  }
  // Under the lock because sclGetCTS pops from the worker thread.
  void PushCts(std::initializer_list<int32_t> values) {
    std::lock_guard lock(mutex);
    cts.insert(cts.end(), values);
  }

  // Guards calls, hold_read, cts, clear_failures and read_failures across the test and worker
  // threads.
  std::mutex mutex;
  std::condition_variable cv;

  // The table whose entry points answer from Current().
  static CommLibrary Table() {
    CommLibrary t;
    t.file_name = "libfake.so";
    t.sclInit = [](int32_t port, int32_t baud) {
      FakeScanner& f = F("sclInit");
      f.init_args = {port, baud};
      return f.init_result;
    };
    t.sclRestore = [] { return F("sclRestore").restore_result; };
    t.sclWakeUp = [] { return F("sclWakeUp"), 0; };
    t.sclPowerDown = [] { return F("sclPowerDown"), 0; };
    t.sclInterrogate = [] { return F("sclInterrogate"), 0; };
    // The call is recorded before the lock is taken, so WaitForCall("sclReadData") returns while
    // the read is still held.
    t.sclReadData = [] {
      FakeScanner& f = F("sclReadData");
      std::unique_lock lock(f.mutex);
      f.cv.wait(lock, [&] { return !f.hold_read; });
      // Queued failures are used up first; after them the read reports the number of stored
      // packets.
      if (!f.read_failures.empty()) {
        int32_t r = f.read_failures.front();
        f.read_failures.pop_front();
        return r;
      }
      return static_cast<int32_t>(f.packets.size());
    };
    t.sclClearData = [] {
      FakeScanner& f = F("sclClearData");
      std::lock_guard lock(f.mutex);
      if (!f.clear_failures.empty()) {
        int32_t r = f.clear_failures.front();
        f.clear_failures.pop_front();
        return r;
      }
      // Only a successful clear empties packets, so after a failed clear the next read sees the
      // same data.
      if (f.clear_result == 0) f.packets.clear();
      return f.clear_result;
    };
    t.sclSetDefaults = [] { return F("sclSetDefaults").defaults_result; };
    t.sclGetTime = [](unsigned char* c) {
      FakeScanner& f = F("sclGetTime");
      std::memcpy(c, f.clock, 6);
      return f.time_result;
    };
    t.sclGetPacket = [](unsigned char* buffer, int32_t index, int32_t max) {
      // max 0 is a size query. For a 4-byte packet, max 0 returns 4, max 2 copies 2 bytes and
      // returns 2, and an index out of range returns -2.
      FakeScanner& f = F("sclGetPacket:" + std::to_string(max));
      if (index < 0 || index >= static_cast<int32_t>(f.packets.size())) return -2;
      // -8 is the code the status table names RECEIVED_CHARACTER_ERROR.
      if (f.unreadable_packets.count(index)) return -8;
      const auto& p = f.packets[index];
      int32_t size = static_cast<int32_t>(p.size());
      if (max == 0) return size;
      int32_t n = std::min(size, max);
      std::memcpy(buffer, p.data(), n);
      return n;
    };
    t.sclGetDeviceId = [](unsigned char* buffer, int32_t) {
      FakeScanner& f = F("sclGetDeviceId");
      if (f.device_id_result < 0) return f.device_id_result;
      std::memcpy(buffer, f.device_id.data(), 8);
      return 8;
    };
    t.sclGetProtocol = [] { return F("sclGetProtocol").protocol; };
    t.sclGetSystemStatus = [] { return F("sclGetSystemStatus").system_status; };
    t.sclGetSwVersion = [](char* buffer, int32_t n) {
      F("sclGetSwVersion");
      std::strncpy(buffer, "V2.01", n);
      return 0;
    };
    t.sclGetRTCMode = [] { return F("sclGetRTCMode").rtc_mode; };
    t.sclGetDllVersion = [](char* buffer, int32_t n) {
      F("sclGetDllVersion");
      std::strncpy(buffer, "1.3.5", n);
      return 0;
    };
    // Prints the first four stamp bytes in hex, so {0x12, 0x34, 0xAB, 0x01} gives "1234AB01".
    t.sclTimeStamp2Str = [](unsigned char* s, char* buffer, int32_t n) {
      F("sclTimeStamp2Str");
      std::snprintf(buffer, n, "%02X%02X%02X%02X", s[0], s[1], s[2], s[3]);
      return 0;
    };
    // Type 3 gives "TYPE3".
    t.sclGetCodeType = [](int32_t type, char* buffer, int32_t n) {
      F("sclGetCodeType");
      std::snprintf(buffer, n, "TYPE%d", type);
      return 0;
    };
    t.sclGetParam = [](int32_t number, unsigned char* buffer, int32_t) {
      FakeScanner& f = F("sclGetParam:" + std::to_string(number));
      if (f.param_failures.count(number)) return f.param_failures[number];
      buffer[0] = f.params[number];
      return 0;
    };
    // Returns 0 once the queue is empty, so polling goes on idling after the scripted answers.
    t.sclGetCTS = [] {
      FakeScanner& f = F("sclGetCTS");
      std::lock_guard lock(f.mutex);
      if (f.cts.empty()) return 0;
      int32_t r = f.cts.front();
      f.cts.pop_front();
      return r;
    };
    return t;
  }

  // Packet(3, "A1") gives {0x02, 3, 'A', '1'}; a stamp's bytes follow the barcode.
  static std::vector<unsigned char> Packet(unsigned char type, const std::string& data,
                                           std::vector<unsigned char> stamp = {}) {
    std::vector<unsigned char> p(2 + data.size() + stamp.size());
    p[0] = 0x02;
    p[1] = type;
    std::memcpy(p.data() + 2, data.data(), data.size());
    if (!stamp.empty()) std::memcpy(p.data() + 2 + data.size(), stamp.data(), stamp.size());
    return p;
  }

 private:
  // Records the call and then dereferences Current(), so the table must not be called after the
  // fake is destroyed.
  static FakeScanner& F(const std::string& name) {
    Current()->Record(name);
    return *Current();
  }
};

}  // namespace vnt::test
