#include "runtime/datastream/roc/roc_message.h"

#include <memory>

void RocMessageListItem::decompose(DsBytes data, U4& pos) {
  codePoint_.decompose(data, pos);
  count_.decompose(data, pos);
  for (U4 i = 0; i < count_.value(); ++i) decomposeChild(std::make_unique<RocMessage>(), data, pos);
}

void RocMessage::decompose(DsBytes data, U4& pos) {
  id_.decomposeValue(data, pos, kIdLength);
  type_.decomposeValue(data, pos, kTypeLength);
  severity_.decompose(data, pos);
  firstName_.decomposeValue(data, pos, kNameLength);
  secondName_.decomposeValue(data, pos, kNameLength);
  dataLength_.decompose(data, pos);
  data_.decomposeValue(data, pos, dataLength_);
  textLength_.decompose(data, pos);
  text_.decomposeValue(data, pos, textLength_);
}

U4 RocMessage::getLength() const {
  return kIdLength + kTypeLength + 2 + 2 * kNameLength + 2 + data_.getLength() + 2 +
         text_.getLength();
}
