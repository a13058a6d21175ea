#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/roc/roc_message.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/frame/message_text.h"

namespace {

// Below this many free bytes a message is not stored at all.
constexpr std::int32_t kSmallestSpace = 15;

// Converts a fixed-width host field in place to the workstation code page, keeping its width.
int convertFromHost(std::string& field, U2 ccsid) {
  return WVCR_Convert_BPString_From_Ccsid(field.data(), static_cast<int>(field.size()), ccsid);
}

// A converted field as it goes into a log line: up to its first zero byte.
std::string logText(const std::string& field) { return field.substr(0, field.find('\0')); }

}  // namespace

int RocMessage::logMessage(U2 ccsid) {
  convertedId_ = id_.bytes();
  convertedText_ = text_.bytes();
  int rc = convertFromHost(convertedId_, ccsid);
  if (rc == 0) rc = convertFromHost(convertedText_, ccsid);
  if (rc != 0)
    wvcc::logMessageText(179);
  else
    logError(logText(convertedId_) + "  " + logText(convertedText_));
  return rc;
}

void RocMessage::storeInArea(U2 ccsid, HostMessageArea* area, U2& offset) {
  logMessage(ccsid);
  convertedType_ = type_.bytes();
  if (convertFromHost(convertedType_, ccsid) != 0) {
    wvcc::logMessageText(180);
    return;
  }

  HostMessageAreaView view(area);
  const U2 capacity = view.capacity();
  if (view.count() == 0) {
    offset = HostMessageAreaView::kHeaderLength;
  } else if (offset == 0) {
    // The area held entries before this reply: continue behind them, provided its own words say
    // where that is within the area; otherwise writing could overwrite its header.
    const U2 used = view.bytesUsed();
    if (used < HostMessageAreaView::kHeaderLength || used > capacity) {
      wvcc::logMessageText(180);
      return;
    }
    offset = used;
  }
  // 32-bit arithmetic: capacities above 32767 must not turn the space negative.
  const std::int32_t space = std::int32_t{capacity} - std::int32_t{offset};
  if (space < kSmallestSpace) {
    wvcc::logMessageText(180);
    return;
  }

  const U2 start = offset;
  U2 entryLength = view.writeEntry(start, severity_, convertedType_, convertedId_, convertedText_);
  if (entryLength != 0) {
    offset = static_cast<U2>(start + entryLength);
  } else {
    // Too long for the rest of the area: keep as much of type, id and text as fits and close the
    // area for the rest of this reply.
    entryLength = static_cast<U2>(space);
    const std::string fields = convertedType_ + convertedId_ + convertedText_;
    view.setU2At(start, entryLength);
    view.setU2At(start + 2U, severity_);
    std::memcpy(view.bytes() + start + 4, fields.data(), entryLength - 4U);
    offset = capacity;
  }
  view.setBytesUsed(static_cast<U2>(start + entryLength));
  view.setCount(static_cast<U2>(view.count() + 1));
}
