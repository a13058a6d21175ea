#pragma once
// Reading and writing the frames of common/appc_frames.h on one connection of the APPC port.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/appc_frames.h"
#include "hostsim/hostserver/host_server_loop.h"
#include "hostsim/network/connection.h"

namespace merl::hostsim {

// The sense data that go with a refused user id or password (status kSecurityNotValid).
inline constexpr std::uint32_t kSenseSecurityNotValid = 0x080F6051;

struct AppcFrame {
  appc::FrameType type{};
  std::vector<std::uint8_t> body;  // the bytes after the type
};

// What the first frame of a conversation asks for.
struct AppcAllocation {
  std::string tpName, partner, mode, userId, password;
};

// One frame; false when the peer closed, the host stopped, a wait expired or the length is not
// one the layout allows (the stream cannot be trusted after that).
bool readAppcFrame(Connection& c, AppcFrame& frame, const LoopTimeouts& timeouts);

bool writeAppcFrame(Connection& c, appc::FrameType type, std::span<const std::uint8_t> body,
                    const LoopTimeouts& timeouts);

// A frame of a return code and sense data (kAllocateReply, kStatus).
bool writeAppcCodes(Connection& c, appc::FrameType type, std::uint32_t code, std::uint32_t sense,
                    const LoopTimeouts& timeouts);

// A data frame: the flag, then the record.
bool writeAppcRecord(Connection& c, bool last, std::span<const std::uint8_t> record,
                     const LoopTimeouts& timeouts);

// Throws MalformedRecord.
AppcAllocation parseAppcAllocation(std::span<const std::uint8_t> body);

}  // namespace merl::hostsim
