#include "runtime/datastream/ds_scalar_items.h"

#include "platform/base/byte_order.h"

void DsU1Item::compose(unsigned char* buffer, U4& pos) const {
  buffer[pos] = value_;
  pos += getLength();
}

void DsU1Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 1, "DsU1Item");
  value_ = data[pos];
  pos += getLength();
}

void DsU2Item::compose(unsigned char* buffer, U4& pos) const {
  merl::putU16BE(buffer + pos, value_);
  pos += getLength();
}

void DsU2Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 2, "DsU2Item");
  value_ = merl::getU16BE(data.data() + pos);
  pos += getLength();
}

void DsU4Item::compose(unsigned char* buffer, U4& pos) const {
  merl::putU32BE(buffer + pos, value_);
  pos += getLength();
}

void DsU4Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 4, "DsU4Item");
  value_ = merl::getU32BE(data.data() + pos);
  pos += getLength();
}
