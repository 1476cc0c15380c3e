/*
 * Emulates the scanner's side of the protocol in memory: Handle() takes one decoded request and
 * returns its reply frames, reading and changing the stored barcodes, the 256-entry parameter
 * array, the clock offset and the counters. A read start freezes the stored barcodes into a byte
 * image, the snapshot, whose blocks can be asked for again until a read-done, a clear or a factory
 * reset drops it. Forget-read, and auto-clear on read-done, remove only the barcodes that snapshot
 * carried, tracked by snapshot_count_ and forgotten_, so barcodes added during a read survive. The
 * clock is kept as an offset from local wall-clock time.
 */
#include "tools/scanner-sim/scanner_device.h"

#include <ctime>
#include <sstream>

#include "libs/scl/scl_protocol.h"

namespace vnt::sim {
namespace {

using scl::Frame;

// Local wall-clock time as seconds, got by passing the local calendar fields to timegm as if they
// were UTC; Now() and SetNow() both work on this scale, so the device clock follows local time
// with no time-zone arithmetic of its own.
long LocalSeconds() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return static_cast<long>(timegm(&local));
}

// A reply echoes the request's sequence number and sets the reply bit on its command.
Frame Reply(const Frame& request, std::vector<uint8_t> payload = {}) {
  return Frame{static_cast<uint8_t>(request.command | scl::kReplyBit), request.sequence,
               std::move(payload)};
}

// The NAK payload carries the rejected command followed by the reason byte.
Frame Nak(const Frame& request, uint8_t reason) {
  return Frame{scl::kNak, request.sequence, {request.command, reason}};
}

}  // namespace

// Built once on first call and returned by reference, so every caller shares one table.
const std::vector<FactoryParameter>& ScannerDevice::ParameterTable() {
  static const std::vector<FactoryParameter> table = {
      {1, 2, "beeper volume: 0 off, 1 low, 2 medium, 3 high"},
      {2, 1, "beep on a good read"},
      {3, 0, "vibrate on a good read"},
      {5, 0, "trigger mode: 0 single read, 1 continuous, 2 hold to read"},
      {10, 30, "seconds without a key press until the scanner turns itself off"},
      {15, 0, "auto-clear: memory cleared by the scanner after a download"},
      {35, 1, "real-time clock: on, packets carry a time stamp"},
      {40, 1, "duplicate check: the same barcode twice in a row is stored once"},
      {50, 1, "UPC-A and UPC-E"},
      {51, 1, "EAN-13 and EAN-8"},
      {52, 1, "Code 39"},
      {53, 1, "Code 128"},
      {54, 0, "Interleaved 2 of 5"},
      {55, 0, "Codabar"},
      {56, 0, "Code 93"},
      {60, 1, "the check digit of UPC and EAN codes is kept in the barcode"},
      {79, 1, "ASCII mode"},
  };
  return table;
}

// Numbers the table does not name stay 0 from the value-initialised array.
std::array<uint8_t, 256> ScannerDevice::FactoryParameters() {
  std::array<uint8_t, 256> p{};
  for (const FactoryParameter& parameter : ParameterTable()) p[parameter.number] = parameter.value;
  return p;
}

ScannerDevice::ScannerDevice()
    : params_(FactoryParameters()), id_{0x56, 0x54, 0x15, 0x00, 0x00, 0x01, 0x23, 0x45} {}

// Adds the offset to local seconds and splits the sum back into fields with gmtime_r, the inverse
// of LocalSeconds: local 10:00:00 with an offset of 300 reads 10:05:00.
scl::DeviceTime ScannerDevice::Now() const {
  time_t t = static_cast<time_t>(LocalSeconds() + clock_offset_);
  tm fields{};
  gmtime_r(&t, &fields);
  scl::DeviceTime now;
  now.year = fields.tm_year + 1900;
  now.month = fields.tm_mon + 1;
  now.day = fields.tm_mday;
  now.hour = fields.tm_hour;
  now.minute = fields.tm_min;
  now.second = fields.tm_sec;
  // Only the year is clamped, to 2000-2063; the other fields stay as computed.
  if (now.year < 2000) now.year = 2000;
  if (now.year > 2063) now.year = 2063;
  return now;
}

void ScannerDevice::SetNow(const scl::DeviceTime& time) {
  tm fields{};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  // The offset is the wanted time minus local time now: setting 10:05:00 while local time reads
  // 10:00:00 stores 300, which Now() adds back as local time advances.
  clock_offset_ = static_cast<long>(timegm(&fields)) - LocalSeconds();
}

void ScannerDevice::Add(StoredBarcode barcode) {
  // A barcode without a stamp is stamped with the device clock when it is added, so every stored
  // barcode has one.
  if (!barcode.has_stamp) {
    barcode.stamp = Now();
    barcode.has_stamp = true;
  }
  barcodes_.push_back(std::move(barcode));
}

std::vector<uint8_t> ScannerDevice::BuildImage(const FaultPlan& plan) const {
  std::vector<uint8_t> image;
  // Parameter 35 decides for the whole image whether each record ends in a 4-byte time stamp.
  const bool rtc = params_[35] != 0;
  int number = 0;
  for (const auto& b : barcodes_) {
    std::string data = b.data;
    // Barcodes are numbered from 1 for the fault plan; a non-negative answer pads or cuts that
    // barcode's data to the given length with 'L'.
    int long_length = plan.LongPacketLength(++number);
    if (long_length >= 0) data.resize(static_cast<size_t>(long_length), 'L');
    // Example: 5 data bytes with the clock on give 2 + 5 + 4 = 11, written as one byte; a length
    // at or above kLongPacketMark is written as the mark followed by a 16-bit length.
    size_t length = 2 + data.size() + (rtc ? 4 : 0);
    if (length < scl::kLongPacketMark) {
      image.push_back(static_cast<uint8_t>(length));
    } else {
      image.push_back(scl::kLongPacketMark);
      scl::Append16(image, static_cast<uint32_t>(length));
    }
    image.push_back(b.code_type);
    image.insert(image.end(), data.begin(), data.end());
    if (rtc) {
      uint8_t stamp[4];
      scl::EncodeTimeStamp(b.stamp, stamp);
      image.insert(image.end(), stamp, stamp + 4);
    }
  }
  return image;
}

Frame ScannerDevice::BlockFrame(uint8_t sequence, size_t block) const {
  // Blocks always use the read-block reply command, so those sent after a read start match ones
  // asked for singly; the payload is the 16-bit block number and then up to kBlockSize snapshot
  // bytes, fewer in the last block.
  Frame f{static_cast<uint8_t>(scl::kReadBlock | scl::kReplyBit), sequence, {}};
  scl::Append16(f.payload, static_cast<uint32_t>(block));
  size_t begin = block * scl::kBlockSize;
  size_t end = std::min(snapshot_.size(), begin + scl::kBlockSize);
  f.payload.insert(f.payload.end(), snapshot_.begin() + static_cast<std::ptrdiff_t>(begin),
                   snapshot_.begin() + static_cast<std::ptrdiff_t>(end));
  return f;
}

void ScannerDevice::ForgetReadUpTo(size_t total) {
  // The read's barcodes are the oldest stored: barcodes are appended, and only a clear of
  // everything (which closes the read) removes others.
  if (total <= forgotten_) return;
  // Example: with 5 barcodes in the read, a total of 3 erases 3 and sets forgotten_ to 3, a
  // repeated 3 erases nothing, and a later 5 erases the other 2; the min keeps the erase within
  // what is stored.
  const size_t more = std::min(total - forgotten_, barcodes_.size());
  barcodes_.erase(barcodes_.begin(), barcodes_.begin() + static_cast<std::ptrdiff_t>(more));
  forgotten_ = total;
}

std::vector<Frame> ScannerDevice::Handle(const Frame& request, bool unknown, FaultPlan& plan) {
  ++requests_;
  // Counts requests that woke a sleeping scanner without a wake command.
  if (asleep_ && request.command != scl::kWake) ++implicit_wakes_;
  asleep_ = false;  // any request wakes the scanner
  const bool clear_request =
      request.command == scl::kClearData || request.command == scl::kForgetRead;
  // The fault plan can make a clear or forget-read be refused as an unknown command, just as the
  // `unknown` flag does.
  if (clear_request && plan.NextClearRefused()) unknown = true;
  if (unknown) return {Nak(request, scl::kNakUnknownCommand)};
  const auto& in = request.payload;
  switch (request.command) {
    case scl::kPing:
      return {Reply(request)};
    case scl::kWake:
      ++wakes_;
      return {Reply(request)};
    case scl::kSleep:
      ++sleeps_;
      asleep_ = true;
      return {Reply(request)};
    case scl::kDataStatus: {
      Frame f = Reply(request);
      // Reports the barcodes stored now, including any added since the snapshot.
      scl::Append32(f.payload, static_cast<uint32_t>(barcodes_.size()));
      return {f};
    }
    case scl::kGetId:
      return {Reply(request, std::vector<uint8_t>(id_.begin(), id_.end()))};
    case scl::kGetSwVersion:
      return {Reply(request, std::vector<uint8_t>(sw_version_.begin(), sw_version_.end()))};
    case scl::kGetSystemStatus:
      return {Reply(request, {static_cast<uint8_t>(battery_low_ ? 22 : 0)})};
    case scl::kGetProtocol:
      return {Reply(request, {static_cast<uint8_t>(scl::kProtocolVersion)})};
    case scl::kGetTime: {
      auto t = Now();
      // Fields go out seconds first with a two-digit year, the order kSetTime reads them in.
      return {Reply(request, {static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.minute),
                              static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.day),
                              static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.year % 100)})};
    }
    case scl::kSetTime: {
      if (in.size() != 6) return {Nak(request, scl::kNakBadArgument)};
      scl::DeviceTime t;
      t.second = in[0];
      t.minute = in[1];
      t.hour = in[2];
      t.day = in[3];
      t.month = in[4];
      // The year byte counts from 2000; invalid fields are rejected before the clock is touched.
      t.year = 2000 + in[5];
      if (!scl::IsValidDeviceTime(t)) return {Nak(request, scl::kNakBadArgument)};
      SetNow(t);
      return {Reply(request)};
    }
    case scl::kGetParam:
      if (in.size() != 1) return {Nak(request, scl::kNakBadArgument)};
      // The number is a byte, so it always indexes within the 256-entry array; numbers the table
      // does not use read 0.
      return {Reply(request, {in[0], params_[in[0]]})};
    case scl::kSetParam:
      if (in.size() != 2) return {Nak(request, scl::kNakBadArgument)};
      // Any number may be set, used by the table or not; the reply echoes number and value.
      params_[in[0]] = in[1];
      return {Reply(request, {in[0], in[1]})};
    case scl::kSetDefaults:
      ++defaults_;
      // A factory reset also drops the snapshot, so the open read can no longer be re-read,
      // forgotten or confirmed.
      have_snapshot_ = false;
      params_ = FactoryParameters();
      return {Reply(request)};
    case scl::kClearData:
      ++clears_;
      barcodes_.clear();
      have_snapshot_ = false;
      return {Reply(request)};
    case scl::kForgetRead: {
      // The host has delivered the first `count` barcodes of the open read: they go, and
      // barcodes stored since the read's snapshot stay. The count is a running total, so
      // a repeated request (its answer lost) forgets nothing more.
      if (in.size() != 4) return {Nak(request, scl::kNakBadArgument)};
      if (!have_snapshot_) return {Nak(request, scl::kNakNoData)};
      const size_t total = scl::Get32(in.data());
      // A total above what the read carried is refused before anything is erased.
      if (total > snapshot_count_) return {Nak(request, scl::kNakBadArgument)};
      ++forgets_;
      ForgetReadUpTo(total);
      return {Reply(request)};
    }
    case scl::kReadStart: {
      ++reads_;
      // Each read start rebuilds the snapshot from everything stored now and restarts the
      // forgotten count, so later forget-reads count from this read.
      snapshot_ = BuildImage(plan);
      have_snapshot_ = true;
      snapshot_count_ = barcodes_.size();
      forgotten_ = 0;
      // Rounds up so a partial last block counts; an empty image gives zero blocks and a reply of
      // only the header.
      const size_t blocks = (snapshot_.size() + scl::kBlockSize - 1) / scl::kBlockSize;
      Frame header = Reply(request);
      // Header payload: barcode count, image size in bytes, block count, block size, then
      // parameter 35 so the host knows whether records carry stamps.
      scl::Append32(header.payload, static_cast<uint32_t>(barcodes_.size()));
      scl::Append32(header.payload, static_cast<uint32_t>(snapshot_.size()));
      scl::Append16(header.payload, static_cast<uint32_t>(blocks));
      scl::Append16(header.payload, static_cast<uint32_t>(scl::kBlockSize));
      header.payload.push_back(params_[35]);
      std::vector<Frame> frames{header};
      // All blocks follow the header at once, each with the request's sequence number.
      for (size_t b = 0; b < blocks; ++b) frames.push_back(BlockFrame(request.sequence, b));
      return frames;
    }
    case scl::kReadBlock: {
      ++block_requests_;
      if (in.size() != 2) return {Nak(request, scl::kNakBadArgument)};
      if (!have_snapshot_) return {Nak(request, scl::kNakNoData)};
      size_t block = scl::Get16(in.data());
      // A block whose first byte lies at or past the end of the image is out of range.
      if (block * scl::kBlockSize >= snapshot_.size()) return {Nak(request, scl::kNakBadArgument)};
      return {BlockFrame(request.sequence, block)};
    }
    case scl::kReadDone: {
      // The host confirms that the last bulk read arrived whole. With auto-clear on, the
      // barcodes that read carried are forgotten; any stored since then stay.
      if (in.size() != 4) return {Nak(request, scl::kNakBadArgument)};
      // The count must equal the one the read start reported; otherwise, or with no open read, the
      // confirmation is refused and nothing is forgotten.
      if (!have_snapshot_ || scl::Get32(in.data()) != snapshot_count_) {
        return {Nak(request, scl::kNakNoData)};
      }
      // Auto-clear (parameter 15) forgets whatever part of the read has not been forgotten yet.
      if (params_[15] != 0) {
        ++auto_clears_;
        ForgetReadUpTo(snapshot_count_);
      }
      // The read is closed either way, so its blocks can no longer be requested.
      have_snapshot_ = false;
      snapshot_count_ = 0;
      return {Reply(request)};
    }
    default:
      return {Nak(request, scl::kNakUnknownCommand)};
  }
}

std::string ScannerDevice::StateLine() const {
  std::ostringstream out;
  out << "count=" << barcodes_.size() << " asleep=" << (asleep_ ? 1 : 0)
      << " requests=" << requests_ << " wakes=" << wakes_ << " implicit_wakes=" << implicit_wakes_
      << " sleeps=" << sleeps_ << " clears=" << clears_ << " forgets=" << forgets_
      << " autoclears=" << auto_clears_
      << " defaults=" << defaults_ << " reads=" << reads_ << " block_requests=" << block_requests_
      << " rtc=" << static_cast<int>(params_[35]) << " battery=" << (battery_low_ ? "low" : "ok")
      << " time=" << scl::FormatDeviceTime(Now()).replace(10, 1, "T");
  return out.str();
}

}  // namespace vnt::sim
