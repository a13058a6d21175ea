#include "hostsim/network/appc_frame_io.h"

#include "hostsim/base/record_reader.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {

bool readAppcFrame(Connection& c, AppcFrame& frame, const LoopTimeouts& timeouts) {
  std::uint8_t header[appc::kFrameLengthSize + 1];
  if (!c.readExact(header, sizeof header, timeouts.idle)) return false;
  const std::uint32_t length = getU32BE(header);
  if (length < 1 || length > appc::kMaxFrameBody) return false;
  frame.type = static_cast<appc::FrameType>(header[appc::kFrameLengthSize]);
  frame.body.resize(length - 1);
  return c.readExact(frame.body.data(), frame.body.size(), timeouts.record);
}

bool writeAppcFrame(Connection& c, appc::FrameType type, std::span<const std::uint8_t> body,
                    const LoopTimeouts& timeouts) {
  std::vector<std::uint8_t> frame(appc::kFrameLengthSize + 1);
  putU32BE(frame.data(), static_cast<std::uint32_t>(body.size() + 1));
  frame[appc::kFrameLengthSize] = static_cast<std::uint8_t>(type);
  frame.insert(frame.end(), body.begin(), body.end());
  return c.writeAll(frame, timeouts.record);
}

bool writeAppcCodes(Connection& c, appc::FrameType type, std::uint32_t code, std::uint32_t sense,
                    const LoopTimeouts& timeouts) {
  std::uint8_t body[8];
  putU32BE(body, code);
  putU32BE(body + 4, sense);
  return writeAppcFrame(c, type, body, timeouts);
}

bool writeAppcRecord(Connection& c, bool last, std::span<const std::uint8_t> record,
                     const LoopTimeouts& timeouts) {
  std::vector<std::uint8_t> body;
  body.reserve(record.size() + 1);
  body.push_back(last ? 1 : 0);
  body.insert(body.end(), record.begin(), record.end());
  return writeAppcFrame(c, appc::FrameType::kData, body, timeouts);
}

AppcAllocation parseAppcAllocation(std::span<const std::uint8_t> body) {
  RecordReader r(body);
  AppcAllocation a;
  for (std::string* text : {&a.tpName, &a.partner, &a.mode, &a.userId, &a.password}) {
    std::uint16_t length = r.u16("allocation string length");
    if (length > appc::kMaxAllocateString) r.fail("allocation string of " + std::to_string(length));
    auto bytes = r.bytes(length, "allocation string");
    text->assign(bytes.begin(), bytes.end());
  }
  for (int i = 0; i < 3; ++i) r.u32("allocation option");
  r.expectEnd("allocation");
  return a;
}

}  // namespace merl::hostsim
