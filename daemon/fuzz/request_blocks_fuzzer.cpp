// The alias, request and put blocks that other processes hand the daemon, read from bytes of any
// length and content.

#include <cstddef>
#include <cstdint>
#include <span>

#include "daemon/window/request_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> block(data, size);
  if (const auto alias = merl::daemon::readAliasBlock(block); alias && alias->size() > 8)
    __builtin_trap();
  const auto request = merl::daemon::readRequestBlock(block);
  if (request.fault == merl::daemon::BlockFault::kNone &&
      (request.size() > size || request.dataLength > merl::daemonblocks::kMaxRequestData ||
       request.adecb->alias.size() > 8 || request.adecb->programName.size() > 10))
    __builtin_trap();
  const auto put = merl::daemon::readPutBlock(block);
  if (put.fault == merl::daemon::BlockFault::kNone && size < merl::daemonblocks::kPutBlockSize)
    __builtin_trap();
  merl::daemon::describeFault(request.fault, size, request.dataLength);
  return 0;
}
