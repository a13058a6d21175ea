#include "runtime/datastream/ddm/ddm_byte_string.h"

#include <cstring>

void DdmByteString::compose(unsigned char* buffer, U4& pos) const {
  if (!bytes_.empty()) std::memcpy(buffer + pos, bytes_.data(), bytes_.size());
  pos += getLength();
}

void DdmByteString::decomposeValue(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "DdmByteString");
  bytes_.assign(reinterpret_cast<const char*>(data.data()) + pos, length);
  pos += length;
}
