#include "runtime/datastream/ddm/ddm_object.h"

#include <string>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/wire_writer.h"

DsItem* DdmCodePointObject::find(U2 codePoint) {
  return codePoint == codePoint_.value() ? this : findChild(codePoint);
}

DsItem* DdmCodePointObject::extract(U2 codePoint) {
  return codePoint == codePoint_.value() ? this : extractChild(codePoint);
}

void DdmCodePointObject::writeWithChildren(WireWriter& out, const char* item) const {
  // LL counts what is written, and no more than announced can be.
  auto ll = out.beginLength16(lengthWord(lengthWithChildren(), item, kMaxLength));
  codePoint_.write(out);
  writeChildren(out);
}

DsBytes DdmCodePointObject::decomposeHeader(DsBytes data, U4& pos, DsU2Item& codePoint,
                                            const char* item) const {
  const U4 start = pos;
  DsU2Item length;
  length.decompose(data, pos);
  codePoint.decompose(data, pos);
  return itemBytes(data, start, length, kHeaderLength, item);
}

void DdmCodePointObject::decomposeWithChildren(DsBytes data, U4& pos, const char* item) {
  DsU2Item codePoint;
  const DsBytes bytes = decomposeHeader(data, pos, codePoint, item);
  decomposeChildren(bytes, pos, static_cast<U4>(bytes.size() - pos));
  pos = static_cast<U4>(bytes.size());
}

void DdmCompoundParameter::write(WireWriter& out) const {
  writeWithChildren(out, "DDM compound parameter");
}

void DdmCompoundParameter::decompose(DsBytes data, U4& pos) {
  const DsBytes item = decomposeHeader(data, pos, codePoint_, "DDM compound parameter");
  if ((item.size() - pos) % 2 != 0)
    wvcc::throwDecodeError("DDM compound parameter with an odd value length " +
                           std::to_string(item.size() - pos) + " at offset " +
                           std::to_string(pos - kHeaderLength));
  while (pos < item.size()) {
    auto value = std::make_unique<DsU2Item>();
    value->decompose(item, pos);
    addChild(std::move(value));
  }
}

void DdmCompoundParameter::addValue(U2 value) { addChild(std::make_unique<DsU2Item>(value)); }

std::vector<U2> DdmCompoundParameter::values() const {
  std::vector<U2> values;
  for (std::size_t i = 0; i < childCount(); ++i)
    if (auto* value = dynamic_cast<const DsU2Item*>(childAt(i))) values.push_back(value->value());
  return values;
}
