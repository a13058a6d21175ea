#include "runtime/datastream/hostserver/host_message_area.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"

namespace {

// Copies `text` into a field of `width` bytes, cut or padded with the workstation blank.
void putPadded(unsigned char* field, std::size_t width, std::string_view text) {
  std::size_t n = std::min(width, text.size());
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', width - n);
}

}  // namespace

U2 HostMessageAreaView::u2At(std::size_t offset) const { return merl::getU16LE(bytes_ + offset); }

void HostMessageAreaView::setU2At(std::size_t offset, U2 value) {
  merl::putU16LE(bytes_ + offset, value);
}

U2 HostMessageAreaView::writeEntry(std::size_t offset, U2 severity, std::string_view type,
                                   std::string_view id, std::string_view text) {
  if (!entryFits(offset, text.size())) return 0;
  const U2 length = static_cast<U2>(kEntryFixedLength + text.size());
  unsigned char* entry = bytes_ + offset;
  merl::putU16LE(entry, length);
  merl::putU16LE(entry + 2, severity);
  putPadded(entry + 4, kTypeLength, type);
  putPadded(entry + 4 + kTypeLength, kIdLength, id);
  if (!text.empty()) std::memcpy(entry + kEntryFixedLength, text.data(), text.size());
  return length;
}

std::vector<HostMessageEntry> HostMessageAreaView::entries() const {
  std::vector<HostMessageEntry> result;
  const std::size_t limit = std::min<std::size_t>(bytesUsed(), capacity());
  std::size_t offset = kHeaderLength;
  for (U2 i = 0; i < count() && offset + 4 <= limit; ++i) {
    const std::size_t length = std::min<std::size_t>(u2At(offset), limit - offset);
    if (length < 4) break;
    const char* entry = reinterpret_cast<const char*>(bytes_ + offset);
    // Type, id and text follow one another; a short entry holds a prefix of them.
    std::string_view rest(entry + 4, length - 4);
    HostMessageEntry message;
    message.severity = u2At(offset + 2);
    message.type = std::string(rest.substr(0, kTypeLength));
    rest.remove_prefix(std::min(rest.size(), kTypeLength));
    message.id = std::string(rest.substr(0, kIdLength));
    rest.remove_prefix(std::min(rest.size(), kIdLength));
    message.text = std::string(rest);
    result.push_back(std::move(message));
    offset += length;
  }
  return result;
}

HostMessageAreaBuffer::HostMessageAreaBuffer(U2 capacity)
    : bytes_(std::max<std::size_t>(capacity, HostMessageAreaView::kHeaderLength), 0) {
  view().setU2At(0, capacity);
}
