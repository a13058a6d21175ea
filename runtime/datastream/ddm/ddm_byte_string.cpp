#include "runtime/datastream/ddm/ddm_byte_string.h"

#include "runtime/datastream/wire_writer.h"

void DdmByteString::write(WireWriter& out) const { out.bytes(bytes_.data(), bytes_.size()); }

void DdmByteString::decomposeValue(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "DdmByteString");
  bytes_.assign(reinterpret_cast<const char*>(data.data()) + pos, length);
  pos += length;
}

void DdmByteView::write(WireWriter& out) const { out.bytes(data_, length_); }
