#include "runtime/datastream/hostserver/host_server_request.h"

#include <string>

#include "platform/base/byte_order.h"
#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/hostserver/host_text.h"

void HostServerRequest::write(WireWriter& out) const {
  HostServerHeader(length_, serverId_, templateLength(length_), requestId_).write(out);
  composeBody(out);
}

U2 WorkstationCcsidRequest::workstationCcsid() const {
  return workstationCcsid_ ? *workstationCcsid_ : hostserver::workstationCcsid();
}

DsBytes HostServerReply::recordAt(DsBytes data, U4 pos) {
  HostServerHeader header;
  U4 p = pos;
  header.decompose(data, p);
  const U4 total = header.totalLength();
  if (total < hostserver::kHeaderLength || total > data.size() - pos)
    wvcc::throwDecodeError("host-server record at offset " + std::to_string(pos) + " announces " +
                           std::to_string(total) + " bytes, " + std::to_string(data.size() - pos) +
                           " received");
  return data.subspan(pos, total);
}

U2 HostServerReply::u2At(DsBytes record, U4 offset, const char* field) {
  return merl::getU16BE(bytesAt(record, offset, 2, field));
}

U4 HostServerReply::u4At(DsBytes record, U4 offset, const char* field) {
  return merl::getU32BE(bytesAt(record, offset, 4, field));
}

const unsigned char* HostServerReply::bytesAt(DsBytes record, U4 offset, std::size_t count,
                                              const char* field) {
  requireBytes(record, offset, count, field);
  return record.data() + offset;
}
