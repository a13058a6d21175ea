#include "runtime/datastream/ddm/ddm_value_items.h"

#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/datastream/wire_writer.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/translation/translation_manager.h"

void DdmBoolean::write(WireWriter& out) const { out.u1(value_ ? kTrue : kFalse); }

void DdmBoolean::decompose(DsBytes data, U4& pos) {
  DsU1Item byte;
  byte.decompose(data, pos);
  value_ = byte.value() != kFalse;
}

void DdmCharString::translate(U2 hostCcsid) {
  DdmGlobal::translationManager()->fromCcsid(bytes_, hostCcsid);
}

DdmSecretCharString::~DdmSecretCharString() { secureWipe(bytes_); }

void DdmLengthPrefixedString::decompose(DsBytes data, U4& pos) {
  DsU2Item count;
  count.decompose(data, pos);
  DdmByteString::decomposeValue(data, pos, count.value());
}

void DdmLengthPrefixedString::decomposeValue(DsBytes data, U4& pos, U4 length) {
  requireBytes(data, pos, length, "DdmLengthPrefixedString");
  const U4 end = pos + length;
  decompose(data.first(end), pos);
  pos = end;
}
