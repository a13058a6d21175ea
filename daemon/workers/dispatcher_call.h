#pragma once
// The one call of the host program "*LIBL/KTXDSPCH" that a request worker makes for a request:
// its parameter area and list, built from the ADECB image, the request data and the option.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/datastream/hostserver/parameter_descriptor_list.h"

namespace merl::daemon {

// The parameters of one KTXDSPCH call for L bytes of request data (numbers big-endian, texts in
// the host's CCSID, blank-padded):
//   1 data (L)   2 L (4)   3 "*CURLIB" (10)   4 program name (10)   5 ADECB u32 at 480 (4)
//   6 option (10)   7 alias (9)   8 28,672 (4)   9 reply area (28,672, output)   10 ADECB u32 at
//   496 (4)
// all input and output but the reply area; 8 and 10 stay zero, as does the reply area, unless
// the request is a reply-block one. The list: u16 total (L + 28,727), u16 count (10), then
// offset, length and kind of each, in the workstation's order, with room for 25 descriptors.
inline constexpr std::size_t kDispatcherReplyArea = 0x7000;
inline constexpr std::size_t kDispatcherFixedBytes = 28727;
inline constexpr std::size_t kDispatcherParameters = 10;
inline constexpr std::size_t kDispatcherListRoom = 25;

struct DispatcherCall {
  std::vector<std::uint8_t> area;
  std::array<U2, ParameterDescriptorList::wordCount(kDispatcherListRoom)> list{};
  // The reply area after the call (where the returned list puts it); empty when the host's list
  // does not hold a whole one.
  std::span<const std::uint8_t> replyArea() const;
};

// nullopt when the data exceed daemonblocks::kMaxRequestData (the totals are 16-bit and the
// run-time library takes at most 30,000 bytes) or a text cannot be converted. Throws
// std::bad_alloc.
std::optional<DispatcherCall> buildDispatcherCall(std::span<const std::uint8_t> adecbImage,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view option, U2 hostCcsid);

// A 32-bit field of an ADECB image at `offset`, in the workstation's byte order.
std::uint32_t imageU32(std::span<const std::uint8_t> adecbImage, std::size_t offset);

}  // namespace merl::daemon
