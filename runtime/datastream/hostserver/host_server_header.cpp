#include "runtime/datastream/hostserver/host_server_header.h"

#include "platform/base/byte_order.h"

void HostServerHeader::write(WireWriter& out) const {
  out.u4(totalLength_);
  out.u2(headerId_);
  out.u2(serverId_);
  out.u4(instance_);
  out.u4(correlationId_);
  out.u2(templateLength_);
  out.u2(requestId_);
}

void HostServerHeader::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, getLength(), "host-server header");
  const unsigned char* p = data.data() + pos;
  totalLength_ = merl::getU32BE(p);
  headerId_ = merl::getU16BE(p + 4);
  serverId_ = merl::getU16BE(p + 6);
  instance_ = merl::getU32BE(p + 8);
  correlationId_ = merl::getU32BE(p + 12);
  templateLength_ = merl::getU16BE(p + 16);
  requestId_ = merl::getU16BE(p + 18);
  pos += getLength();
}
