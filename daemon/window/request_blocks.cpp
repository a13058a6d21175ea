#include "daemon/window/request_blocks.h"

#include <cstring>

namespace merl::daemon {

namespace {

namespace image = adecb_image;

std::string cutAtNul(const std::uint8_t* bytes, std::size_t room) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, room));
}

}  // namespace

std::optional<AdecbFields> readAdecb(std::span<const std::uint8_t> block) {
  if (block.size() < image::kSize) return std::nullopt;
  AdecbFields fields;
  std::memcpy(&fields.replyThreadId, block.data() + image::kReplyThreadId,
              sizeof fields.replyThreadId);
  fields.opcode = block[image::kOpcode];
  fields.alias = cutAtNul(block.data() + image::kServer, image::kServerSize);
  fields.aliasTerminated = fields.alias.size() < image::kServerSize;
  if (!fields.aliasTerminated) fields.alias.pop_back();
  fields.programName = cutAtNul(block.data() + image::kProgramName, image::kProgramNameSize);
  return fields;
}

std::optional<std::string> readAliasBlock(std::span<const std::uint8_t> block) {
  const std::size_t room = std::min(block.size(), daemonblocks::kAliasBlockSize);
  std::string alias = cutAtNul(block.data(), room);
  if (alias.size() == room) return std::nullopt;
  return alias;
}

RequestBlock readRequestBlock(std::span<const std::uint8_t> block) {
  RequestBlock request;
  request.adecb = readAdecb(block);
  if (block.size() < daemonblocks::kRequestBlockOverhead) return request;
  request.dataLength =
      static_cast<std::uint16_t>(block[daemonblocks::kRequestLengthOffset] |
                                 block[daemonblocks::kRequestLengthOffset + 1] << 8);
  if (!request.adecb->aliasTerminated)
    request.fault = BlockFault::kAliasUnterminated;
  else if (request.dataLength > daemonblocks::kMaxRequestData)
    request.fault = BlockFault::kDataTooLong;
  else if (block.size() < request.size())
    request.fault = BlockFault::kShorterThanData;
  else
    request.fault = BlockFault::kNone;
  return request;
}

PutBlock readPutBlock(std::span<const std::uint8_t> block) {
  PutBlock put;
  put.adecb = readAdecb(block);
  if (block.size() < daemonblocks::kPutBlockSize) return put;
  put.fault = put.adecb->aliasTerminated ? BlockFault::kNone : BlockFault::kAliasUnterminated;
  return put;
}

std::string describeFault(BlockFault fault, std::size_t size, std::uint16_t dataLength) {
  const std::string block = "block of " + std::to_string(size) + " bytes";
  switch (fault) {
    case BlockFault::kNone:
      return block;
    case BlockFault::kShort:
      return block + " is too short";
    case BlockFault::kAliasUnterminated:
      return block + " names an alias longer than 8 characters";
    case BlockFault::kDataTooLong:
      return block + ": data length " + std::to_string(dataLength) + " above " +
             std::to_string(daemonblocks::kMaxRequestData);
    case BlockFault::kShorterThanData:
      return block + " ends before its data of " + std::to_string(dataLength) +
             " bytes and its option";
  }
  return block;
}

}  // namespace merl::daemon
