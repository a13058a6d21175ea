#include "runtime/datastream/hostserver/host_messages.h"

#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/hostserver/host_text.h"
#include "runtime/host/frame/message_text.h"

namespace hostserver {

namespace {

constexpr U4 kCountOffset = 22;
constexpr U4 kFirstMessage = 24;
constexpr U4 kFixedItemLength = 41;

struct WireMessage {
  std::string_view id;
  std::string_view type;
  U2 severity;
  std::string_view text;
};

std::string_view viewAt(DsBytes record, std::size_t offset, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + offset, size);
}

[[noreturn]] void malformed(const std::string& what, std::size_t offset, std::size_t size) {
  wvcc::throwDecodeError(what + " at offset " + std::to_string(offset) + " of a " +
                         std::to_string(size) + "-byte reply");
}

// Every item is checked before anything is converted or stored.
std::vector<WireMessage> readMessages(DsBytes record) {
  if (record.size() < kFirstMessage) malformed("message count", kCountOffset, record.size());
  const U2 count = merl::getU16BE(record.data() + kCountOffset);
  std::vector<WireMessage> messages;
  messages.reserve(count);
  std::size_t offset = kFirstMessage;
  for (U2 i = 0; i < count; ++i) {
    const std::size_t left = record.size() - offset;
    if (left < kFixedItemLength) malformed("host message item", offset, record.size());
    const unsigned char* item = record.data() + offset;
    const U4 itemLength = merl::getU32BE(item);
    const U2 substitutionLength = merl::getU16BE(item + 37);
    const U2 textLength = merl::getU16BE(item + 39);
    if (itemLength > left ||
        std::size_t{kFixedItemLength} + substitutionLength + textLength > itemLength)
      malformed("host message item of " + std::to_string(itemLength) + " bytes", offset,
                record.size());
    messages.push_back(
        {viewAt(record, offset + 6, 7), viewAt(record, offset + 13, 2), merl::getU16BE(item + 15),
         viewAt(record, offset + kFixedItemLength + substitutionLength, textLength)});
    offset += itemLength;
  }
  return messages;
}

}  // namespace

U4 decodeHostMessages(DsBytes record, HostMessageArea* area, U2 hostCcsid) {
  const std::vector<WireMessage> messages = readMessages(record);

  HostMessageAreaView view(area);
  const bool usable = area != nullptr && view.capacity() >= HostMessageAreaView::kHeaderLength;
  std::size_t writeOffset = HostMessageAreaView::kHeaderLength;
  U2 stored = 0;
  bool full = !usable;
  U4 returnCode = 0;
  for (const WireMessage& message : messages) {
    const std::string id = fromHostField(message.id, hostCcsid, HostMessageAreaView::kIdLength);
    const std::string text = fromHostField(message.text, hostCcsid, message.text.size());
    if (!full && view.entryFits(writeOffset, text.size())) {
      const std::string type =
          fromHostField(message.type, hostCcsid, HostMessageAreaView::kTypeLength);
      writeOffset += view.writeEntry(writeOffset, message.severity, type, id, text);
      ++stored;
    } else {
      full = true;
      if (area != nullptr) wvcc::logMessageText(180);
    }
    if (message.severity > 0) {
      DsItem::logError(id + " " + text);
      returnCode = kHostMessageReturnCode;
    }
  }
  if (usable) {
    view.setBytesUsed(static_cast<U2>(writeOffset));
    view.setCount(stored);
  }
  return returnCode;
}

}  // namespace hostserver
