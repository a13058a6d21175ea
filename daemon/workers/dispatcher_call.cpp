#include "daemon/workers/dispatcher_call.h"

#include <algorithm>
#include <cstring>

#include "common/adecb_image.h"
#include "common/daemon_blocks.h"
#include "daemon/window/request_blocks.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

namespace blocks = merl::daemonblocks;
namespace image = merl::adecb_image;

constexpr std::size_t kNameField = 10, kAliasField = 9, kNumber = 4;
constexpr std::size_t kReplyAreaIndex = 8;

// Places `text` (up to a NUL) blank-padded to `width` and converted to the CCSID at `at`; false
// when the conversion fails.
bool putText(std::uint8_t* at, std::string_view text, std::size_t width, U2 ccsid) {
  std::array<char, kNameField + 1> field{};
  std::memcpy(field.data(), text.data(), std::min(text.size(), width));
  PCParmTo600Parm(field.data(), 0, static_cast<std::int32_t>(width));
  if (WVCR_Convert_BPString_To_Ccsid(field.data(), static_cast<int>(width), ccsid) != 0)
    return false;
  std::memcpy(at, field.data(), width);
  return true;
}

}  // namespace

namespace merl::daemon {

std::uint32_t imageU32(std::span<const std::uint8_t> adecbImage, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, adecbImage.data() + offset, sizeof value);
  return value;
}

std::span<const std::uint8_t> DispatcherCall::replyArea() const {
  ParameterDescriptorList returned(const_cast<U2*>(list.data()));
  if (returned.count() <= kReplyAreaIndex) return {};
  const auto p = returned.parameter(kReplyAreaIndex);
  if (p.length != kDispatcherReplyArea || std::size_t{p.offset} + p.length > area.size()) return {};
  return {area.data() + p.offset, p.length};
}

std::optional<DispatcherCall> buildDispatcherCall(std::span<const std::uint8_t> adecbImage,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view option, U2 hostCcsid) {
  const std::size_t l = data.size();
  if (l > blocks::kMaxRequestData) return std::nullopt;
  const auto adecb = readAdecb(adecbImage);
  if (!adecb) return std::nullopt;

  DispatcherCall call;
  call.area.assign(l + kDispatcherFixedBytes, 0);
  std::uint8_t* area = call.area.data();
  if (l != 0) std::memcpy(area, data.data(), l);
  putU32BE(area + l, static_cast<std::uint32_t>(l));
  if (!putText(area + l + 4, "*CURLIB", kNameField, hostCcsid) ||
      !putText(area + l + 14, adecb->programName, kNameField, hostCcsid))
    return std::nullopt;
  putU32BE(area + l + 24, imageU32(adecbImage, image::kSpacePos));
  if (!putText(area + l + 28, option, kNameField, hostCcsid) ||
      !putText(area + l + 38, adecb->alias, kAliasField, hostCcsid))
    return std::nullopt;
  if (blocks::isReplyBlockRequest(adecb->opcode, adecb->programName)) {
    putU32BE(area + l + 47, static_cast<std::uint32_t>(kDispatcherReplyArea));
    putU32BE(area + l + 28723, imageU32(adecbImage, image::kPieceCount));
  }

  ParameterDescriptorList list(call.list.data());
  list.setDataLength(static_cast<U2>(call.area.size()));
  list.setCount(kDispatcherParameters);
  const U2 at = static_cast<U2>(l);
  const ParameterDescriptorList::Parameter parameters[kDispatcherParameters] = {
      {0, at, 3},
      {at, kNumber, 3},
      {static_cast<U2>(at + 4), kNameField, 3},
      {static_cast<U2>(at + 14), kNameField, 3},
      {static_cast<U2>(at + 24), kNumber, 3},
      {static_cast<U2>(at + 28), kNameField, 3},
      {static_cast<U2>(at + 38), kAliasField, 3},
      {static_cast<U2>(at + 47), kNumber, 3},
      {static_cast<U2>(at + 51), kDispatcherReplyArea, 2},
      {static_cast<U2>(at + 28723), kNumber, 3},
  };
  for (std::size_t i = 0; i < kDispatcherParameters; ++i) list.setParameter(i, parameters[i]);
  return call;
}

}  // namespace merl::daemon
