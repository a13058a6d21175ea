// The reply readers' code of any answer record, and the bounded reader over any answer: the
// record is read as the field decoders read requests' answers. Input: one byte of switches (bit
// 0 daemon path), then the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/load_by_name.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/request_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::request;
  static auto* texts = new merl::LoadedLibrary("KTXCCRES");
  if (!texts->loaded()) std::abort();
  if (size < 1) return 0;
  const bool daemon = (data[0] & 1) != 0;
  const std::vector<std::uint8_t> record(data + 1, data + size);
  const std::uint16_t rc = replyCode(record, daemon ? kAdeHostBusy : kAdeBusy);
  if (record.size() < kReplyHeaderSize && rc != kAdeTransportFailed) __builtin_trap();

  XCB xcb{};
  xcb.pcCodePage = 1252;
  xcb.hostCcsid = 37;
  const VariantPolicy& policy = daemon ? kDaemonPolicy : kClassicPolicy;
  ReplyReader reader(policy, record, &xcb);
  char text[64];
  std::uint8_t copy[96];
  while (reader.rc() == kAdeOk && reader.remaining() > 0) {
    switch (reader.byte() % 4) {
      case 0:
        reader.llString(text);
        break;
      case 1: {
        RequestWriter writer(policy, copy);
        writer.llField(reader.llField());
        break;
      }
      case 2:
        reader.u32();
        break;
      default:
        reader.bytes(reader.u16());
        break;
    }
  }
  if (reader.consumed() > record.size()) __builtin_trap();
  return 0;
}
