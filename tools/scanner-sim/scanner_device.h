#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/scl/scl_frame.h"
#include "libs/scl/time_stamp.h"
#include "tools/scanner-sim/fault_plan.h"
#include "tools/scanner-sim/stored_barcode.h"

namespace vnt::sim {

// The scanner as the protocol sees it: stored barcodes, clock, identity, battery, the
// parameter table and the sleep state. Handle() turns one request into its reply frames;
// it does no I/O.
// One parameter of the scanner's table with the value a factory reset gives it. Every other
// number of the 256 reads as 0 and is not used by the scanner.
struct FactoryParameter {
  uint8_t number;
  uint8_t value;
  const char* meaning;
};

class ScannerDevice {
 public:
  // The parameters the scanner uses, by number.
  static const std::vector<FactoryParameter>& ParameterTable();
  static std::array<uint8_t, 256> FactoryParameters();

  ScannerDevice();

  void Add(StoredBarcode barcode);
  size_t Count() const { return barcodes_.size(); }
  void Clear() {
    barcodes_.clear();
    have_snapshot_ = false;
  }

  uint8_t Param(int number) const { return params_[static_cast<size_t>(number) & 0xFF]; }
  void SetParam(int number, uint8_t value) { params_[static_cast<size_t>(number) & 0xFF] = value; }
  void SetBatteryLow(bool low) { battery_low_ = low; }
  void SetIdentity(const std::array<uint8_t, 8>& id) { id_ = id; }
  void SetSoftwareVersion(const std::string& version) { sw_version_ = version; }
  scl::DeviceTime Now() const;
  void SetNow(const scl::DeviceTime& time);

  // Reply frames for a request; `unknown` makes the device reject it as an unknown command.
  std::vector<scl::Frame> Handle(const scl::Frame& request, bool unknown, FaultPlan& plan);

  // "key=value" pairs of the device state, for the control channel.
  std::string StateLine() const;

 private:
  std::vector<uint8_t> BuildImage(const FaultPlan& plan) const;
  // Forgets the oldest barcodes of the open read until `total` of them are gone.
  void ForgetReadUpTo(size_t total);
  scl::Frame BlockFrame(uint8_t sequence, size_t block) const;

  std::vector<StoredBarcode> barcodes_;
  std::array<uint8_t, 256> params_;
  std::array<uint8_t, 8> id_;
  std::string sw_version_ = "V2.10.05";
  bool battery_low_ = false;
  bool asleep_ = false;
  long clock_offset_ = 0;          // device clock minus local time, seconds
  std::vector<uint8_t> snapshot_;  // image of the last bulk read, for re-sent blocks
  bool have_snapshot_ = false;
  size_t snapshot_count_ = 0;  // barcodes the last bulk read carried
  size_t forgotten_ = 0;       // of those, how many the host has had forgotten so far
  long requests_ = 0, wakes_ = 0, sleeps_ = 0, clears_ = 0, defaults_ = 0, reads_ = 0,
       block_requests_ = 0, implicit_wakes_ = 0, auto_clears_ = 0, forgets_ = 0;
};

}  // namespace vnt::sim
