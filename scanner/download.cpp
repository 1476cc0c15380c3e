/*
 * Drives one scanner download through the library wrapper SclCaller. The read with retries runs
 * first and then the scanner details are logged. Every packet is decoded into a BarcodeRecord
 * before any is delivered, and the records are then handed one by one to the host's hooks.
 * DownloadHooks carries everything outside the scanner, such as events, sinks, readiness and
 * sleeping. QueryScannerModes stores the auto-clear answer in the shared worker state.
 */
#include "scanner/download.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/core_context.h"
#include "resources/message_catalogue.h"
#include "resources/number_format.h"
#include "scanner/status_codes.h"

namespace vnt {
namespace {

// A text the library wrote into a buffer of `size` bytes, read up to its first zero byte.
template <size_t N>
std::string BufferText(const std::array<char, N>& buffer) {
  // strnlen is bounded by N, and the buffers are zero-filled with one byte more than the library
  // is told, so the text always ends inside the array.
  return std::string(buffer.data(), strnlen(buffer.data(), N));
}

// The line of a read that may not be cleared.
std::string KeptLine(int32_t delivered, int32_t count) {
  // For example, KeptLine(3, 10) gives "Data kept in the scanner: 3 of 10 barcode(s) delivered."
  return "Data kept in the scanner: " + std::to_string(delivered) + " of " +
         std::to_string(count) + " barcode(s) delivered.";
}

std::string ReplaceCount(std::string text, int32_t count) {
  // Only the first "%d" is replaced, so "Reading %d Barcode(s)." with count 5 becomes "Reading 5
  // Barcode(s).".
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

// The read with its retries: a renewed contact, then a power cycle of the scanner.
int32_t ReadWithRetries(const SclCaller& scl, const DownloadHooks& hooks) {
  // Up to three reads are made: a plain read, a read after sclInterrogate, and a read after a
  // power-down, pause and wake-up. The last result is returned whatever it is.
  int32_t n = scl(&CommLibrary::sclReadData);
  if (n >= 0) return n;
  scl(&CommLibrary::sclInterrogate);
  n = scl(&CommLibrary::sclReadData);
  if (n >= 0) return n;
  scl(&CommLibrary::sclPowerDown);
  hooks.Sleep(hooks.power_cycle_pause);
  scl(&CommLibrary::sclWakeUp);
  return scl(&CommLibrary::sclReadData);
}

void LogScannerInformation(const SclCaller& scl, UiPort& ui, const std::string& id,
                           const std::string& sw_version) {
  auto Log = [&ui](std::string_view line) { ui.StatusLog(line); };
  // The library is told 2048, so the extra zero byte is never overwritten.
  std::array<char, 2048 + 1> dll_version{};
  scl(&CommLibrary::sclGetDllVersion, dll_version.data(), 2048);
  ui.ClearStatusList();
  Log("Scanner ID: " + id);
  Log("Software Version: " + sw_version);
  Log("Comm. Lib Ver: " + BufferText(dll_version) + "  " + scl.FileName());
  // Negative means the status could not be read, and 22 is the only non-zero value given a name.
  // Any other value is logged as FormatNumber gives it, e.g. "System status: 5" with the number's
  // leading blank.
  int32_t s = scl(&CommLibrary::sclGetSystemStatus);
  if (s < 0) {
    Log("System status: Not Available");
  } else if (s == 0) {
    Log("System status: OK");
  } else if (s == 22) {
    Log("System status: Low Battery");
  } else {
    Log("System status:" + FormatNumber(s));
  }
  int32_t p = scl(&CommLibrary::sclGetProtocol);
  if (p < 0) {
    Log("Protocol version: Not Available");
  } else {
    Log("Protocol version: " + FormatNumber(p));
  }
}

// Decodes packet i into a record. A packet the library cannot give whole fails the read:
// the answer is the library's status (negative), and nothing of it is delivered.
int32_t DecodePacket(const SclCaller& scl, UiPort& ui, int32_t i, const std::string& scanner_id,
                     std::vector<unsigned char>& packet, BarcodeRecord& record) {
  auto Log = [&ui](std::string_view line) { ui.StatusLog(line); };
  // A first call with length 0 gives the packet's size; anything beyond the buffer is treated as a
  // character error before the second call could overrun it.
  int32_t size = scl(&CommLibrary::sclGetPacket, packet.data(), i, 0);
  if (size > kPacketBufferSize) size = SCL_RECEIVED_CHARACTER_ERROR;
  int32_t length = size < 0 ? size : scl(&CommLibrary::sclGetPacket, packet.data(), i, size);
  // A second read that returns a different length than the size just reported counts as a
  // character error.
  if (length >= 0 && length != size) length = SCL_RECEIVED_CHARACTER_ERROR;
  if (length < 0) {
    Log("Packet " + std::to_string(i + 1) + " could not be read: " + StatusMessage(length));
    return length;
  }

  std::array<char, 30 + 1> code_type{};
  // Byte 1 of the packet selects the code type.
  scl(&CommLibrary::sclGetCodeType, static_cast<int32_t>(packet[1]), code_type.data(), 30);

  // With a real-time clock the last four bytes are the time stamp, not barcode data.
  int32_t rtc = scl(&CommLibrary::sclGetRTCMode);
  // The barcode runs from byte 2 to byte last. For a packet of 12 bytes, no clock gives bytes 2 to
  // 11, while a clock gives bytes 2 to 7, with the stamp in bytes 8 to 11.
  int32_t last = length - (rtc != 0 ? 5 : 1);
  std::string barcode;
  if (last >= 2) barcode.assign(reinterpret_cast<const char*>(packet.data()) + 2, last - 1);

  std::string line = BufferText(code_type) + " " + barcode;
  std::string time_stamp;
  // A time stamp is added only when the mode reads exactly 1.
  if (rtc == 1 && length >= 4) {
    std::array<char, 30 + 1> stamp{};
    scl(&CommLibrary::sclTimeStamp2Str, packet.data() + (length - 4), stamp.data(), 30);
    time_stamp = BufferText(stamp);
    line += " " + time_stamp;
  }
  Log(line);
  // The PC time is taken as the barcode is delivered (DeliverRecords).
  record = BarcodeRecord::Make(barcode, BufferText(code_type), time_stamp, "", scanner_id);
  return 0;
}

// Hands the records to the sinks in order until one cannot take a barcode; returns how
// many every sink delivered or kept.
int32_t DeliverRecords(std::vector<BarcodeRecord>& records, UiPort& ui,
                       const DownloadHooks& hooks) {
  int32_t delivered = 0;
  for (BarcodeRecord& record : records) {
    // Readiness is asked before each barcode, so a sink that cannot take it stops the loop before
    // any sink has received that barcode.
    if (hooks.not_ready) {
      const std::string why = hooks.not_ready();
      if (!why.empty()) {
        ui.StatusLog(why);
        break;
      }
    }
    // The PC time is stamped at delivery rather than at decoding.
    record.system_time = SystemTimeText();
    // With no deliver hook, every barcode counts as delivered.
    const SinkOutcome outcome = hooks.deliver ? hooks.deliver(record) : SinkOutcome::kDelivered;
    // finish_barcode runs even after a failed delivery, and it runs before the loop stops.
    if (hooks.finish_barcode) hooks.finish_barcode();
    // A failed barcode is not counted, so delivered is the number of records from the first one up
    // to the failure.
    if (outcome == SinkOutcome::kFailed) break;
    ++delivered;
  }
  return delivered;
}

}  // namespace

void DownloadHooks::Sleep(std::chrono::milliseconds duration) const {
  // Tests inject a sleep hook; without one the thread really sleeps.
  if (sleep) {
    sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

void QueryScannerModes(const SclCaller& scl, CoreContext& context, bool wake) {
  WorkerState& state = context.worker;
  auto Log = [&context](std::string_view line) { context.Ui().StatusLog(line); };
  if (wake) scl(&CommLibrary::sclWakeUp);
  std::array<unsigned char, 1> value{};
  auto report = [&Log](int32_t r) {
    Log(Msg(4453, "Querying Scanner Failed."));
    Log(StatusMessage(r));
  };
  Log(Msg(4454, "Querying Scanner RTC Mode ..."));
  // A non-zero answer is reported as a failure; the RTC and ASCII values read here are not kept.
  if (int32_t r = scl(&CommLibrary::sclGetParam, SCL_PARAM_RTC_MODE, value.data(), 1)) report(r);
  Log(Msg(4456, "Querying Scanner ASCII Mode ..."));
  if (int32_t r = scl(&CommLibrary::sclGetParam, SCL_PARAM_ASCII_MODE, value.data(), 1)) report(r);
  // The value is cleared first, so a failed call cannot leave an earlier byte behind to be read as
  // the auto-clear answer.
  value[0] = 0;
  int32_t r = scl(&CommLibrary::sclGetParam, SCL_PARAM_AUTO_CLEAR, value.data(), 1);
  if (r == 0) {
    // Only a byte of exactly 1 turns auto-clear on; any other value and any failure store 0.
    state.auto_clear.store(value[0] == 1 ? 1 : 0);
  } else {
    state.auto_clear.store(0);
    report(r);
  }
  if (wake) scl(&CommLibrary::sclPowerDown);
}

int ReadScannerId(const SclCaller& scl, UiPort& ui, std::string& id) {
  std::array<unsigned char, 9> buffer{};
  int32_t r = scl(&CommLibrary::sclGetDeviceId, buffer.data(), SCL_DEVICE_ID_SIZE);
  if (r < 0) {
    id = std::string(kScannerIdReadError);
    ui.StatusLog(StatusMessage(r));
    return 0;
  }
  // Only the first 8 bytes of the buffer are passed to ScannerIdText.
  id = ScannerIdText(std::span<const uint8_t, 8>(buffer.data(), 8));
  return 1;
}

DownloadResult Download(const SclCaller& scl, CoreContext& context, const DownloadHooks& hooks) {
  UiPort& ui = context.Ui();
  auto Log = [&ui](std::string_view line) { ui.StatusLog(line); };
  DownloadResult result;
  // The pre-read event runs before the read. A failed read and an empty scanner both return before
  // the post-read event.
  if (hooks.run_event) hooks.run_event(ReadMoment::kPre);
  if (hooks.begin_read) hooks.begin_read();

  int32_t n = ReadWithRetries(scl, hooks);
  if (n < 0) {
    Log("ReadData Failed. Scanner Error Code " + std::to_string(n));
    Log(StatusMessage(n));
    result.status = n;
    return result;
  }
  result.count = n;

  std::array<char, 9 + 1> sw_version{};
  // The software version is read before the count check but is logged only when there are
  // barcodes.
  scl(&CommLibrary::sclGetSwVersion, sw_version.data(), 9);

  if (n == 0) {
    // For an empty scanner this logs " 0 Barcode(s) in memory." with the leading blank from
    // FormatNumber.
    Log(FormatNumber(0) + Msg(4479, " Barcode(s) in memory."));
    return result;
  }

  // true makes QueryScannerModes wake the scanner before its queries and power it down after them.
  QueryScannerModes(scl, context, true);
  std::string scanner_id;
  ReadScannerId(scl, ui, scanner_id);
  LogScannerInformation(scl, ui, scanner_id, BufferText(sw_version));
  Log("");
  Log(ReplaceCount(Msg(4480, "Reading %d Barcode(s)."), n));

  std::vector<BarcodeRecord> records(static_cast<size_t>(n));
  std::vector<unsigned char> packet(static_cast<size_t>(kPacketBufferSize));
  // Every packet is decoded before delivery starts, so one unreadable packet leaves delivered at 0
  // and the log reports that 0 of n were delivered.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t status = DecodePacket(scl, ui, i, scanner_id, packet, records[i]);
    if (status < 0) {
      result.status = status;
      Log(KeptLine(0, n));
      return result;
    }
  }
  result.delivered = DeliverRecords(records, ui, hooks);

  Log("");
  // A partial delivery leaves result.Complete() false, which per the header rule means no clear
  // may follow.
  if (result.delivered < n) {
    Log(KeptLine(result.delivered, n));
  } else {
    Log(Msg(4470, "Data reading completed successfully."));
  }
  Log(Msg(4461, "[Power Down]"));
  if (hooks.run_event) hooks.run_event(ReadMoment::kPost);
  return result;
}

}  // namespace vnt
