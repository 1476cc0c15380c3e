#pragma once

namespace vnt {

// What a sink did with one barcode. A read may clear the scanner only when every enabled
// sink answered kDelivered or kKept for every barcode of it.
enum class SinkOutcome {
  kDelivered,  // the sink has it (a log line written, a row stored, the keys typed)
  kKept,       // not delivered, but kept safe elsewhere (a row in the dead-letter file)
  kFailed,     // neither: the barcode must stay in the scanner
};

// The worse of two outcomes (kFailed over kKept over kDelivered).
constexpr SinkOutcome Worse(SinkOutcome a, SinkOutcome b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

}  // namespace vnt
