#pragma once
// The handshake record with which a STRMERL host server job describes its server to the daemon,
// right after its signature was accepted: 256 bytes, texts in the job's CCSID, numbers
// big-endian, everything not listed zero.
//
//     0  server name, 8, blank-padded          8  server type "600", 3
//    11  release: version, release and modification level as numbers, then 0 (00 00 00 01 marks
//        the oldest release)
//    17  1 when the job runs interactively    32  host user, 10, blank-padded
//    42  serial number, 16, blank-padded      69  CCSID, u16
//    72, 79, 112  PTF stamps: u16 year, then month, day, hour, minute, second as single bytes
//   119  qualified job name NUMBER/USER/NAME, 26, blank-padded

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace merl::hostsim {

inline constexpr std::size_t kHandshakeLength = 256;

struct PtfStamp {
  std::uint16_t year;
  std::uint8_t month, day, hour, minute, second;
};

struct HandshakeFields {
  std::string serverName;
  std::array<std::uint8_t, 4> release{4, 4, 0, 0};
  bool interactive = false;
  std::string hostUser;
  std::string serialNumber;
  std::uint16_t ccsid = 37;  // of the texts, and sent at 69
  std::array<PtfStamp, 3> ptfStamps{};
  std::string qualifiedJobName;
};

std::vector<std::uint8_t> handshakeRecord(const HandshakeFields& fields);

}  // namespace merl::hostsim
