#include "hostsim/ddm/ddm_reply.h"

#include "hostsim/base/host_text.h"
#include "hostsim/ddm/ddm_code_points.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

// The longest message text a host message reply carries; a longer one is cut.
constexpr std::size_t kMaxMessageData = 0xFFFF;  // its length travels in two bytes

}  // namespace

ddm::DdmNode ddmReplyMessage(std::uint16_t codePoint, std::uint16_t severity) {
  return ddm::ddmObject(codePoint, {ddm::ddmU16(ddm::kSeverityCode, severity)});
}

ddm::DdmNode ddmHostMessage(const HostMessage& message) {
  std::vector<std::uint8_t> text = fromUtf8(message.text, ddm::kDataStreamCcsid);
  if (text.size() > kMaxMessageData) text.resize(kMaxMessageData);
  std::vector<std::uint8_t> data(2);
  putU16BE(data.data(), static_cast<std::uint16_t>(text.size()));
  data.insert(data.end(), text.begin(), text.end());
  return ddm::ddmObject(
      ddm::kHostMessage,
      {ddm::ddmU16(ddm::kSeverityCode, message.severity), ddm::ddmText(ddm::kMessageId, message.id),
       ddm::ddmBytes(ddm::kMessageData, data), ddm::ddmText(ddm::kMessageType, message.type)});
}

}  // namespace merl::hostsim
