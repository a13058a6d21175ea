#include "runtime/datastream/ds_scalar_items.h"

#include "platform/base/byte_order.h"
#include "runtime/datastream/wire_writer.h"

void DsU1Item::write(WireWriter& out) const { out.u1(value_); }

void DsU1Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 1, "DsU1Item");
  value_ = data[pos];
  pos += getLength();
}

void DsU2Item::write(WireWriter& out) const { out.u2(value_); }

void DsU2Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 2, "DsU2Item");
  value_ = merl::getU16BE(data.data() + pos);
  pos += getLength();
}

void DsU4Item::write(WireWriter& out) const { out.u4(value_); }

void DsU4Item::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, 4, "DsU4Item");
  value_ = merl::getU32BE(data.data() + pos);
  pos += getLength();
}
