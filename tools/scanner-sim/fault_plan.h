#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::sim {

// Faults the emulator injects into what it sends. A spec is "<kind>:<k>[:<n>]":
//   checksum:K[:N]   damage the checksum of sent frames K..K+N-1 (N 0: every frame from K)
//   drop:K[:N]       leave out one byte in the middle of those frames
//   noise:K[:N]      send a stray byte in place of the start byte of those frames
//   wrongcmd:K[:N]   answer those frames with a wrong command number
//   stall:K[:MS]     hold frame K back for MS milliseconds (default 2000)
//   hangup:K         hang up the line halfway through frame K
//   unknown:K[:N]    treat requests K..K+N-1 as unknown commands
//   long:I[:LEN]     send the I-th packet of every bulk read with LEN data bytes (1500)
//   clearfail:K[:N]  refuse clear requests K..K+N-1 (clear data, forget read) as unknown
// Frames and requests are counted from 1, from the moment the fault is armed.
class FaultPlan {
 public:
  struct FrameFaults {
    bool bad_checksum = false;
    bool drop = false;
    bool noise = false;
    bool wrong_command = false;
    bool hangup = false;
    int stall_ms = 0;
  };

  bool Add(const std::string& spec, std::string& error);
  void Clear() { faults_.clear(); }
  bool Empty() const { return faults_.empty(); }
  std::string Describe() const;

  // Call once per frame sent / per request received.
  FrameFaults NextFrame();
  bool NextRequestUnknown();
  // Call once per clear request (clear data, forget read): whether to refuse it.
  bool NextClearRefused();
  // Data length for packet `number` (from 1) of a bulk read, or -1 to send it as stored.
  int LongPacketLength(int number) const;

 private:
  enum class Kind {
    kChecksum,
    kDrop,
    kNoise,
    kWrongCommand,
    kStall,
    kHangup,
    kUnknown,
    kLong,
    kClearFail
  };
  struct Fault {
    Kind kind;
    long first;
    long count;  // 0: no end
    long value;  // stall milliseconds, long packet length
    long seen = 0;
    std::string spec;
  };
  static bool Hits(Fault& fault);
  std::vector<Fault> faults_;
};

}  // namespace vnt::sim
