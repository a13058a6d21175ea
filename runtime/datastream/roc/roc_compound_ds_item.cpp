#include "runtime/datastream/roc/roc_compound_ds_item.h"

#include <cstdio>
#include <string>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/roc/roc_envelope.h"
#include "runtime/datastream/roc/roc_message.h"
#include "runtime/datastream/roc/roc_value_items.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

constexpr U4 kCodePointWidth = 2;

[[noreturn]] void throwUnknownCodePoint(U2 codePoint) {
  char insert[8];
  std::snprintf(insert, sizeof insert, "0x%04X", static_cast<unsigned>(codePoint));
  RocUnKnownCP exception(wvcc::logMessageText(178, insert), 0);
  exception.addLocation(
      {"RCCOMPDS", "RocCompoundDsItem::createSubDsItem(const unsigned char*const,U4)", 233});
  throw exception;
}

}  // namespace

std::unique_ptr<DsItem> RocCompoundDsItem::createForCodePoint(U2 codePoint) {
  switch (codePoint) {
    case RocOuterRequest::kCodePoint:
      return std::make_unique<RocOuterRequest>(false);
    case RocOuterReply::kCodePoint:
      return std::make_unique<RocOuterReply>();
    case RocInnerRequest::kCodePoint:
      return std::make_unique<RocInnerRequest>(true);
    case RocInnerReply::kCodePoint:
      return std::make_unique<RocInnerReply>();
    case RocStatusItem::kCodePoint:
      return std::make_unique<RocStatusItem>();
    case RocReturnCodeItem::kCodePoint:
      return std::make_unique<RocReturnCodeItem>();
    case RocTextItem::kCodePoint:
      return std::make_unique<RocTextItem>();
    case RocIntegerItem::kCodePoint:
      return std::make_unique<RocIntegerItem>();
    case RocReplyDataItem::kCodePoint:
      return std::make_unique<RocReplyDataItem>();
    case RocProgramDataItem::kCodePoint:
      return std::make_unique<RocProgramDataItem>();
    case RocParameterListItem::kCodePoint:
      return std::make_unique<RocParameterListItem>();
    case RocMessageListItem::kCodePoint:
      return std::make_unique<RocMessageListItem>();
    case RocAttributeItem::kCodePoint:
      return std::make_unique<RocAttributeItem>();
    default:
      throwUnknownCodePoint(codePoint);
  }
}

std::unique_ptr<DsItem> RocCompoundDsItem::createSubDsItem(DsBytes data, U4 pos) {
  requireBytes(data, pos, kCodePointWidth * 2, "length-first item header");
  DsU2Item codePoint;
  U4 at = pos + kCodePointWidth;
  codePoint.decompose(data, at);
  return createForCodePoint(codePoint);
}

void RocCompoundDsItem::decomposeCountedChildren(DsBytes data, U4& pos, U4 count) {
  for (U4 i = 0; i < count; ++i) {
    // Code-point-first: the code point is the child's first word.
    DsU2Item codePoint;
    U4 at = pos;
    codePoint.decompose(data, at);
    decomposeChild(createForCodePoint(codePoint), data, pos);
  }
}

DsItem* RocCodePointItem::find(U2 codePoint) {
  if (codePoint != 0 && codePoint == codePoint_.value()) return this;
  return findChild(codePoint);
}
